# Turns one text file into a C++ source whose function answers the text.
# In: IN (the file), OUT (the source to write), INCLUDE (header declaring the function),
# NAMESPACE, FUNCTION. The source is rewritten only when its text changes.
include(${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake)
file(READ ${IN} text)
embed_text_literal("${text}" body)
get_filename_component(source_name ${IN} NAME)
file(WRITE ${OUT}.tmp
"// Generated from ${source_name}; edit that instead.
#include \"${INCLUDE}\"

namespace ${NAMESPACE} {

namespace {
constexpr char TEXT[] =
${body}    \"\";
}  // namespace

std::string_view ${FUNCTION}() { return {TEXT, sizeof TEXT - 1}; }

}  // namespace ${NAMESPACE}
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
