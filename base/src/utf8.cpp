#include "base/utf8.hpp"

#include <climits>
#include <vector>

#include <unicode/ustring.h>

namespace kelto::update {

std::string lossy_utf8(std::string_view bytes) {
    if (bytes.size() > size_t(INT32_MAX) / 3) return std::string(bytes);   // no path is this long
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> wide(bytes.size() + 1);
    u_strFromUTF8WithSub(wide.data(), int32_t(wide.size()), &length, bytes.data(), int32_t(bytes.size()),
                         0xFFFD, &substitutions, &status);
    if (U_FAILURE(status) || substitutions == 0) return std::string(bytes);
    std::string out(size_t(length) * 3, '\0');
    int32_t out_length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), int32_t(out.size()), &out_length, wide.data(), length, &status);
    if (U_FAILURE(status)) return std::string(bytes);
    out.resize(size_t(out_length));
    return out;
}

}  // namespace kelto::update
