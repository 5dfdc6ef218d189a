#include "text.hpp"

#include <algorithm>
#include <memory>

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

namespace kelto {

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

std::string_view trim_white_space(std::string_view s) {
    size_t begin = s.size(), end = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        const int32_t c = next_code_point(s, i);
        if (c >= 0 && u_isUWhiteSpace(c)) continue;
        if (begin == s.size()) begin = at;
        end = i;
    }
    return begin >= end ? std::string_view{} : s.substr(begin, end - begin);
}

std::string lower_case_full(std::string_view s) {
    struct Close {
        void operator()(UCaseMap* map) const { ucasemap_close(map); }
    };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, Close> map(ucasemap_open("", 0, &status));
    if (U_FAILURE(status) || s.size() > INT32_MAX / 2) return std::string(s);
    const auto length = static_cast<int32_t>(s.size());
    std::string out(s.size() + 8, '\0');
    int32_t written = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                                           length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.assign(static_cast<size_t>(written), '\0');
        written = ucasemap_utf8ToLower(map.get(), out.data(), written, s.data(), length, &status);
    }
    if (U_FAILURE(status)) return std::string(s);
    out.resize(static_cast<size_t>(written));
    return out;
}

std::string lower_case_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view first_code_points(std::string_view s, size_t n) {
    size_t i = 0;
    for (size_t count = 0; count < n && i < s.size(); ++count) next_code_point(s, i);
    return s.substr(0, i);
}

}  // namespace kelto
