#include "download_name.hpp"

namespace fw {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Where the extension begins (its dot), or the end when the name has none.
size_t extension_start(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// The longest prefix of text of at most limit bytes that ends on a UTF-8 character boundary.
std::string_view utf8_prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    size_t slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    for (char c : suggested)
        if (!is_control(static_cast<unsigned char>(c))) name.push_back(c);
    name.erase(0, name.find_first_not_of(". "));
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.size() > MAX_DOWNLOAD_NAME) {
        std::string_view whole = name;
        size_t ext = extension_start(whole);
        if (whole.size() - ext > MAX_DOWNLOAD_NAME / 2) ext = whole.size();  // no extension worth keeping
        std::string_view extension = whole.substr(ext);
        name = std::string(utf8_prefix(whole.substr(0, ext), MAX_DOWNLOAD_NAME - extension.size())) +
               std::string(extension);
    }
    return name.empty() ? "download" : name;
}

std::string numbered_download_name(std::string_view name, unsigned n) {
    if (n == 0) return std::string(name);
    size_t ext = extension_start(name);
    return std::string(name.substr(0, ext)) + " (" + std::to_string(n) + ")" + std::string(name.substr(ext));
}

}  // namespace fw
