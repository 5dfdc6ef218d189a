// ASCII and UTF-8 helpers shared by the parser's pieces.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace weburl {

constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
constexpr bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr unsigned hex_value(char c) { return is_digit(c) ? unsigned(c - '0') : unsigned(to_lower(c) - 'a' + 10); }

constexpr bool iequals_ascii(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (to_lower(a[i]) != lower[i]) return false;
    return true;
}

// One step of the Encoding Standard's UTF-8 decoder: the code point at s[i] and its length.
// An ill-formed sequence gives cp -1 and the length of its maximal subpart (at least 1),
// which the decoder replaces by one U+FFFD.
struct Decoded {
    int32_t cp;
    size_t len;
};

inline Decoded decode_utf8(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    int need;
    int32_t cp;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lower = 0xA0;
        if (b0 == 0xED) upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lower = 0x90;
        if (b0 == 0xF4) upper = 0x8F;
    } else {
        return {-1, 1};
    }
    size_t len = 1;
    for (; need > 0; --need, ++len) {
        if (i + len >= s.size()) return {-1, len};
        const auto b = static_cast<unsigned char>(s[i + len]);
        if (b < lower || b > upper) return {-1, len};
        lower = 0x80;
        upper = 0xBF;
        cp = cp << 6 | (b & 0x3F);
    }
    return {cp, len};
}

// Eight bytes at a time: this runs over every input.
inline bool is_ascii(std::string_view s) {
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if ((word & 0x8080808080808080u) != 0) return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

// Appends s with every ill-formed sequence replaced by U+FFFD.
inline void append_utf8_replacing(std::string& out, std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const Decoded d = decode_utf8(s, i);
        if (d.cp < 0)
            out.append("\xEF\xBF\xBD");
        else
            out.append(s.substr(i, d.len));
        i += d.len;
    }
}

}  // namespace weburl
