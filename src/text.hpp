// Unicode helpers over UTF-8 text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelto {

// Decodes the code point at s[i] and moves i past it; answers a negative value for an
// ill-formed sequence (i then moves past the bytes that were examined).
int32_t next_code_point(std::string_view s, size_t& i);

bool is_valid_utf8(std::string_view s);

// Removes characters with the Unicode White_Space property from both ends.
std::string_view trim_white_space(std::string_view s);

// Full Unicode lower-case mapping, root locale.
std::string lower_case_full(std::string_view s);

// ASCII A-Z lowered, every other byte kept.
std::string lower_case_ascii(std::string_view s);

// The first n code points of s (all of s when shorter).
std::string_view first_code_points(std::string_view s, size_t n);

}  // namespace kelto
