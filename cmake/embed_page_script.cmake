# Turns the page script's parts into a C++ source, with the service domain filled in.
# In: BRIDGE, GUARD (source .js files), DOMAIN, OUT_DIR. Out: OUT_DIR/desktop_bridge.js (filled in),
# OUT_DIR/scope_guard.js, OUT_DIR/page_script.js (both parts, as embedded), OUT_DIR/page_script_text.cpp.
include(${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake)
file(READ ${BRIDGE} bridge)
string(REPLACE "@KELTO_SERVICE_DOMAIN@" "${DOMAIN}" bridge "${bridge}")
file(READ ${GUARD} guard)
set(script "${bridge}${guard}")

file(WRITE ${OUT_DIR}/desktop_bridge.js.tmp "${bridge}")
file(WRITE ${OUT_DIR}/scope_guard.js.tmp "${guard}")
file(WRITE ${OUT_DIR}/page_script.js.tmp "${script}")
embed_text_literal("${script}" body)
file(WRITE ${OUT_DIR}/page_script_text.cpp.tmp
"// Generated from scripts/desktop_bridge.js and scripts/scope_guard.js; edit those instead.
#include \"page_script.hpp\"

namespace kelto {

namespace {
constexpr char SCRIPT[] =
${body}    \"\";
}  // namespace

std::string_view page_script_text() { return {SCRIPT, sizeof SCRIPT - 1}; }

}  // namespace kelto
")
foreach(name desktop_bridge.js scope_guard.js page_script.js page_script_text.cpp)
  file(COPY_FILE ${OUT_DIR}/${name}.tmp ${OUT_DIR}/${name} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT_DIR}/${name}.tmp)
endforeach()
