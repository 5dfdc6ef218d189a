/*
 * Fills the placeholders in the page API script with the global name, bridge scheme, key header
 * name and key. Each value is JSON-escaped first, so quotes or backslashes in it stay part of the
 * surrounding string literal.
 */
#include <string>
#include <string_view>

#include "framework/page_api.hpp"

#include "core.hpp"
#include "framework/schemes.hpp"
#include "json_text.hpp"

namespace fw {

namespace {

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    // Resumes after the inserted value, so a value containing the placeholder cannot make the loop
    // run forever.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// A JSON string literal without its quotes: safe inside a JS string literal.
std::string js_string_body(std::string_view text) {
    std::string quoted = dump_json(Json(std::string(text)));
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::string fill_page_api_script(std::string_view script, std::string_view global, std::string_view key) {
    std::string text(script);
    replace_all(text, "@@FW_GLOBAL@@", js_string_body(global));
    replace_all(text, "@@FW_SCHEME@@", js_string_body(BRIDGE_SCHEME));
    replace_all(text, "@@FW_KEY_HEADER@@", js_string_body(INVOKE_KEY_HEADER));
    replace_all(text, "@@FW_KEY@@", js_string_body(key));
    return text;
}

}  // namespace fw
