/*
 * Percent-encodes the bytes an EncodeSet selects and turns percent escapes back into bytes,
 * working byte by byte with no check of UTF-8.
 */
#include "weburl/percent.hpp"

#include "text.hpp"

namespace weburl {

void percent_encode_append(std::string& out, std::string_view input, const EncodeSet& set, bool space_as_plus) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // Copy runs of bytes that need no encoding in one go.
    size_t run = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        const auto b = static_cast<unsigned char>(input[i]);
        if (!set.contains(b) && !(space_as_plus && b == ' ')) continue;
        out.append(input.data() + run, i - run);
        if (b == ' ' && space_as_plus) {
            out.push_back('+');
        } else {
            const char enc[3] = {'%', hex[b >> 4], hex[b & 15]};
            out.append(enc, 3);
        }
        // run marks the first byte not yet copied; whatever follows the last encoded byte is
        // flushed after the loop.
        run = i + 1;
    }
    out.append(input.data() + run, input.size() - run);
}

std::string percent_encode(std::string_view input, const EncodeSet& set, bool space_as_plus) {
    std::string out;
    out.reserve(input.size());
    percent_encode_append(out, input, set, space_as_plus);
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '%' && i + 2 < input.size() && is_hex(input[i + 1]) && is_hex(input[i + 2])) {
            // For "%2F" the digits 2 and 15 give 2 << 4 | 15 = 47, a "/"; a "%" without two hex
            // digits after it is copied as is.
            out.push_back(static_cast<char>(hex_value(input[i + 1]) << 4 | hex_value(input[i + 2])));
            i += 2;
        } else {
            out.push_back(input[i]);
        }
    }
    return out;
}

}  // namespace weburl
