// Unicode case mapping and code-point counts over UTF-8 text (validity and trimming are in base).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelto {

// Full Unicode lower-case mapping, root locale.
std::string lower_case_full(std::string_view s);

// ASCII A-Z lowered, every other byte kept.
std::string lower_case_ascii(std::string_view s);

// The first n code points of s (all of s when shorter).
std::string_view first_code_points(std::string_view s, size_t n);

}  // namespace kelto
