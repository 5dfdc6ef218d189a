// Base64 as the page sends it: standard alphabet, blanks skipped, the first "=" ends the data.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kelto::update {

// Room that decoding text can need at most.
constexpr size_t decoded_size_bound(size_t text_size) { return text_size / 4 * 3 + 3; }

// Decodes text into out, which must hold decoded_size_bound(text.size()) bytes; answers the
// number of bytes written, or none when text holds a character outside the alphabet and the
// blanks before its first "=". A trailing group gives the whole bytes its bits fill.
std::optional<size_t> decode_lenient_base64(std::string_view text, std::span<uint8_t> out);

// The same into a vector sized to fit.
std::optional<std::vector<uint8_t>> decode_lenient_base64(std::string_view text);

}  // namespace kelto::update
