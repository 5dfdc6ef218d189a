// The page script's string literals: JavaScriptCore reads each one back as the input text (ill-formed
// UTF-8 as U+FFFD), and nothing that must be escaped is written as itself.
#include <jsc/jsc.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <memory>
#include <string>

#include "fuzz_support.hpp"
#include "page_script.hpp"

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

struct GFree {
    void operator()(char* text) const { g_free(text); }
};

// The UTF-16 code units of text, as a comma-separated list of decimal numbers.
std::string expected_units(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), int32_t(text.size()), 0xFFFD, nullptr, &status);
    std::u16string units(size_t(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), length, &length, text.data(), int32_t(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) fuzz::fail(u_errorName(status), __FILE__, __LINE__);
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        if (i != 0) out += ',';
        out += std::to_string(unsigned(units[i]));
    }
    return out;
}

// Characters written as themselves are printable, not grapheme extenders, and no line breaks.
void check_raw_characters(std::string_view literal) {
    FUZZ_CHECK(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"');
    const auto* s = reinterpret_cast<const uint8_t*>(literal.data());
    const auto end = int32_t(literal.size() - 1);
    for (int32_t i = 1; i < end;) {
        if (literal[size_t(i)] == '\\') {
            ++i;
            FUZZ_CHECK(i < end);
            if (literal[size_t(i)] == 'u') {
                const size_t close = literal.find('}', size_t(i));
                FUZZ_CHECK(literal[size_t(i) + 1] == '{' && close != std::string_view::npos);
                i = int32_t(close) + 1;
            } else {
                FUZZ_CHECK(std::string_view("\"\\nrt0").find(literal[size_t(i)]) != std::string_view::npos);
                ++i;
            }
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, end, c);
        FUZZ_CHECK(c >= 0x20 && c != '"');
        const auto type = u_charType(c);
        FUZZ_CHECK(type != U_CONTROL_CHAR && type != U_FORMAT_CHAR && type != U_SURROGATE &&
                   type != U_PRIVATE_USE_CHAR && type != U_UNASSIGNED && type != U_LINE_SEPARATOR &&
                   type != U_PARAGRAPH_SEPARATOR && (type != U_SPACE_SEPARATOR || c == 0x20));
        FUZZ_CHECK(!u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One engine for the whole run, never released: its teardown at exit proves nothing. Each
    // literal is read as a script of its own by a global eval, whose code the engine does not
    // keep (running each as a new top-level script would keep about a kilobyte apiece).
    static JSCContext* const context = jsc_context_new();
    static JSCValue* const read_back = jsc_context_evaluate(
        context,
        "(function (source) { var s = (0, eval)(source), u = [];"
        " for (var i = 0; i < s.length; ++i) u.push(s.charCodeAt(i)); return u.join(','); })",
        -1);

    const std::string_view text = fuzz::text_of(data, size);
    const std::string literal = kelto::js_string_literal(text);
    check_raw_characters(literal);

    const std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(g_bytes_new(literal.data(), literal.size()),
                                                                  g_bytes_unref);
    Owned<JSCValue> source(jsc_value_new_string_from_bytes(context, bytes.get()));
    Owned<JSCValue> value(jsc_value_function_call(read_back, JSC_TYPE_VALUE, source.get(), G_TYPE_NONE));
    if (JSCException* exception = jsc_context_get_exception(context)) {
        fuzz::fail(jsc_exception_get_message(exception), __FILE__, __LINE__);
    }
    FUZZ_CHECK(value && jsc_value_is_string(value.get()));
    const std::unique_ptr<char, GFree> units(jsc_value_to_string(value.get()));
    FUZZ_CHECK(units && units.get() == expected_units(text));
    return 0;
}
