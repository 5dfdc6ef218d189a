// UTF-8 text: validity, code points, Unicode white space.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Decodes the code point at s[i] and moves i past it; answers a negative value for an
// ill-formed sequence (i then moves past the bytes that were examined).
int32_t next_code_point(std::string_view s, size_t& i);

bool is_valid_utf8(std::string_view s);

// s without leading and trailing characters that have the Unicode White_Space property.
// Trimming stops at the first byte that does not start a well-formed code point.
std::string_view trim_white_space(std::string_view text);

// bytes read as UTF-8, each invalid sequence replaced by U+FFFD (paths are bytes; answers to a
// page are text).
std::string lossy_utf8(std::string_view bytes);

}  // namespace base
