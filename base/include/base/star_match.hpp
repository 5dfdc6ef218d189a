// The star-and-backtrack matching that both glob dialects of ours share.
#pragma once
#include <cstddef>
#include <string_view>

namespace base {

// Matches all of text against all of pattern, in which "*" stands for any run of bytes (the empty
// one too) and every other token takes exactly one byte. token(pattern, at, byte) answers the
// index just past the token that starts at `at` when it takes byte, else std::string_view::npos;
// it is never called at a "*". Only the last star needs a resume point, since every other token
// takes one byte.
template <class Token>
bool star_match(std::string_view pattern, std::string_view text, Token&& token) {
    constexpr size_t none = std::string_view::npos;
    size_t p = 0, t = 0, star_p = none, star_t = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star_p = ++p;
            star_t = t;
            continue;
        }
        if (p < pattern.size()) {
            const size_t next = token(pattern, p, static_cast<unsigned char>(text[t]));
            if (next != none) {
                p = next;
                ++t;
                continue;
            }
        }
        if (star_p == none) return false;
        p = star_p;
        t = ++star_t;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace base
