#include "update/base64.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// 32 symbols at a time into 24 bytes, while every byte is a symbol; answers the symbols used.
// Classification by nibble look-ups: a byte is a symbol when its high-nibble class and its
// low-nibble class share no bit; "/" is the one symbol whose offset differs in its row.
__attribute__((target("avx2"))) size_t decode_blocks_avx2(const uint8_t* in, size_t n, uint8_t*& o) {
    const __m256i lut_lo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                            0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                            0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lut_hi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                              -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask_2f = _mm256_set1_epi8(0x2f);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                                          9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(text, 4), mask_2f);
        __m256i lo_nibbles = _mm256_and_si256(text, mask_2f);
        __m256i hi = _mm256_shuffle_epi8(lut_hi, hi_nibbles);
        __m256i lo = _mm256_shuffle_epi8(lut_lo, lo_nibbles);
        if (!_mm256_testz_si256(lo, hi)) break;
        __m256i slash = _mm256_cmpeq_epi8(text, mask_2f);
        __m256i roll = _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(slash, hi_nibbles));
        __m256i values = _mm256_add_epi8(text, roll);
        // Pairs of 6-bit values into 12 bits, pairs of those into 24, then the 3 bytes of each.
        __m256i merged = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        merged = _mm256_madd_epi16(merged, _mm256_set1_epi32(0x00011000));
        merged = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(merged, pack), gather);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(merged));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(merged, 1));
        o += 24;
    }
    return i;
}

const bool HAS_AVX2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

}  // namespace

std::optional<size_t> decode_lenient_base64(std::string_view text, std::span<uint8_t> out) {
    assert(out.size() >= decoded_size_bound(text.size()));
    if (auto end = text.find('='); end != std::string_view::npos) text = text.substr(0, end);
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    uint8_t* o = out.data();
    uint32_t group = 0;  // symbols of the group being filled, 6 bits each
    int filled = 0;
    size_t i = 0;
    while (i < n) {
        // Fast path at a group boundary: eight symbols give six bytes, stored as one 8-byte word
        // (the two spare bytes land in room that the size bound leaves and are overwritten next).
        if (filled == 0) {
#if defined(__x86_64__)
            if (HAS_AVX2) i += decode_blocks_avx2(in + i, n - i, o);
#endif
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
