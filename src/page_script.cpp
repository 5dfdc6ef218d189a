#include "page_script.hpp"

#include <cstdio>

#include <unicode/uchar.h>

#include "base/utf8.hpp"
#include "text.hpp"

namespace kelto {

namespace {

bool is_printable(int32_t c) {
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return false;
    case U_SPACE_SEPARATOR: return c == 0x20;
    default: return true;
    }
}

void append_code_point_escape(std::string& out, int32_t c) {
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
    out.append(buffer, static_cast<size_t>(n));
}

}  // namespace

std::string js_string_literal(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    for (size_t i = 0; i < value.size();) {
        const size_t at = i;
        const int32_t c = base::next_code_point(value, i);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case 0:
            // "\0" before a digit would read as a legacy octal escape.
            if (i < value.size() && value[i] >= '0' && value[i] <= '9')
                out += "\\u{0}";
            else
                out += "\\0";
            continue;
        default: break;
        }
        if (c < 0)
            append_code_point_escape(out, 0xFFFD);
        else if (!is_printable(c) || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND))
            append_code_point_escape(out, c);
        else
            out.append(value.substr(at, i - at));
    }
    out += '"';
    return out;
}

std::string boot_script(std::string_view start_address, std::string_view boot_language) {
    const std::string_view bridge = page_script_text();
    std::string script;
    script.reserve(bridge.size() + start_address.size() + 64);
    script.append("window.__KT_PANEL_URL=").append(js_string_literal(start_address));
    script.append(";\nwindow.__KT_BOOT_LANG=").append(js_string_literal(boot_language));
    script.append(";\n").append(bridge);
    return script;
}

std::string open_window_script(std::string_view start_address) {
    const std::string_view bridge = page_script_text();
    std::string script;
    script.reserve(bridge.size() + start_address.size() + 32);
    script.append("window.__KT_PANEL_URL=").append(js_string_literal(start_address));
    script.append(";\n").append(bridge);
    return script;
}

}  // namespace kelto
