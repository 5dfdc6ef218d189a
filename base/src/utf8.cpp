/*
 * Decodes, checks, trims and repairs UTF-8 on top of ICU. Validation steps through the text with
 * the single-step decoder, trimming works inwards from both ends, and the repair converts to
 * UTF-16 with substitutions and back again.
 */
#include "base/utf8.hpp"

#include <algorithm>
#include <climits>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace base {

// i must be less than s.size(), because U8_NEXT reads the first byte without looking at the
// length.
int32_t next_code_point(std::string_view s, size_t& i) {
    // A code point takes at most four bytes, so the ICU macro only ever sees a short window.
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data() + i);
    const auto length = static_cast<int32_t>(std::min<size_t>(s.size() - i, 4));
    int32_t at = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    i += static_cast<size_t>(at);
    return c;
}

bool is_valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();)
        if (next_code_point(s, i) < 0) return false;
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
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    // start is the lower limit for U8_PREV. Text that is all white space has start == length by
    // now, so this loop does not run and the result is empty.
    while (length > start) {
        int32_t prev = length;
        UChar32 c;
        U8_PREV(s, start, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        length = prev;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length - start));
}

std::string lossy_utf8(std::string_view bytes) {
    // The limit keeps three times the length within int32_t, which the output size below relies
    // on.
    if (bytes.size() > size_t(INT32_MAX) / 3) return std::string(bytes);  // no path is this long
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more units than the input has bytes, as each replaced sequence covers at
    // least one byte; the extra unit leaves room for the terminator.
    std::vector<UChar> wide(bytes.size() + 1);
    u_strFromUTF8WithSub(wide.data(), int32_t(wide.size()), &length, bytes.data(), int32_t(bytes.size()), 0xFFFD,
                         &substitutions, &status);
    if (U_FAILURE(status) || substitutions == 0) return std::string(bytes);
    // One UTF-16 unit becomes at most three bytes; a surrogate pair becomes four bytes for its two
    // units.
    std::string out(size_t(length) * 3, '\0');
    int32_t out_length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), int32_t(out.size()), &out_length, wide.data(), length, &status);
    if (U_FAILURE(status)) return std::string(bytes);
    out.resize(size_t(out_length));
    return out;
}

}  // namespace base
