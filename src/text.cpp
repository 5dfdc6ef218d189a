#include "text.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <memory>

#include <unicode/ucasemap.h>

namespace kelto {

std::string lower_case_full(std::string_view s) {
    struct Close {
        void operator()(UCaseMap* map) const { ucasemap_close(map); }
    };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, Close> map(ucasemap_open("", 0, &status));
    if (U_FAILURE(status) || s.size() > INT32_MAX / 2) return std::string(s);
    const auto length = static_cast<int32_t>(s.size());
    std::string out(s.size() + 8, '\0');
    int32_t written = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), s.data(), length,
                                           &status);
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
    for (size_t count = 0; count < n && i < s.size(); ++count) base::next_code_point(s, i);
    return s.substr(0, i);
}

}  // namespace kelto
