/*
 * Checks UTF-8 and trims Unicode white space with ICU macros that step over one code point and
 * give a negative value for an ill-formed sequence.
 */
#include "shared_signin/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace shared_signin {

bool is_valid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string_view trim_white_space(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // An ill-formed sequence ends the trimming and stays in the result.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    while (length > start) {
        int32_t prev = length;
        UChar32 c;
        // Stepping back is bounded by start, so text of white space alone gives an empty view.
        U8_PREV(s, start, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        length = prev;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length - start));
}

}  // namespace shared_signin
