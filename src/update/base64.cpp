#include "update/base64.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

namespace kelto::update {
namespace {

constexpr uint8_t SKIP = 0x40;
constexpr uint8_t BAD = 0x80;
constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> make_table() {
    std::array<uint8_t, 256> table{};
    table.fill(BAD);
    for (size_t i = 0; i < ALPHABET.size(); ++i) table[uint8_t(ALPHABET[i])] = uint8_t(i);
    for (char c : {'\t', '\n', '\r', ' '}) table[uint8_t(c)] = SKIP;
    return table;
}
constexpr auto TABLE = make_table();

// For the fast path: each symbol's bits already in place for its position in a group of four;
// anything else sets a bit above the group's 24.
constexpr uint32_t NOT_SYMBOL = 0x01000000;
constexpr std::array<uint32_t, 256> make_shifted(int shift) {
    std::array<uint32_t, 256> table{};
    for (size_t c = 0; c < 256; ++c) table[c] = TABLE[c] < 64 ? uint32_t(TABLE[c]) << shift : NOT_SYMBOL;
    return table;
}
constexpr auto AT0 = make_shifted(18), AT1 = make_shifted(12), AT2 = make_shifted(6), AT3 = make_shifted(0);

inline uint32_t group_of(const uint8_t* in) { return AT0[in[0]] | AT1[in[1]] | AT2[in[2]] | AT3[in[3]]; }

}  // namespace

std::optional<size_t> decode_lenient_base64(std::string_view text, std::span<uint8_t> out) {
    assert(out.size() >= decoded_size_bound(text.size()));
    if (auto end = text.find('='); end != std::string_view::npos) text = text.substr(0, end);
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    uint8_t* o = out.data();
    uint32_t group = 0;   // symbols of the group being filled, 6 bits each
    int filled = 0;
    size_t i = 0;
    while (i < n) {
        // Fast path at a group boundary: eight symbols give six bytes, stored as one 8-byte word
        // (the two spare bytes land in room that the size bound leaves and are overwritten next).
        if (filled == 0) {
            while (i + 8 <= n) {
                uint32_t x = group_of(in + i), y = group_of(in + i + 4);
                if ((x | y) & NOT_SYMBOL) break;
                uint64_t word = uint64_t(x) << 40 | uint64_t(y) << 16;
                if constexpr (std::endian::native == std::endian::little) word = std::byteswap(word);
                std::memcpy(o, &word, sizeof word);
                o += 6;
                i += 8;
            }
            if (i == n) break;
        }
        uint8_t s = TABLE[in[i++]];
        if (s == SKIP) continue;
        if (s == BAD) return std::nullopt;
        group = group << 6 | s;
        if (++filled == 4) {
            o[0] = uint8_t(group >> 16);
            o[1] = uint8_t(group >> 8);
            o[2] = uint8_t(group);
            o += 3;
            group = 0;
            filled = 0;
        }
    }
    // Two symbols fill one byte, three fill two; a lone symbol fills none.
    if (filled == 2) {
        *o++ = uint8_t(group >> 4);
    } else if (filled == 3) {
        *o++ = uint8_t(group >> 10);
        *o++ = uint8_t(group >> 2);
    }
    return size_t(o - out.data());
}

std::optional<std::vector<uint8_t>> decode_lenient_base64(std::string_view text) {
    std::vector<uint8_t> out(decoded_size_bound(text.size()));
    auto size = decode_lenient_base64(text, std::span(out));
    if (!size) return std::nullopt;
    out.resize(*size);
    return out;
}

}  // namespace kelto::update
