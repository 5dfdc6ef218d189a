// Small text rules shared by the sign-in routines.
#pragma once
#include <string_view>

namespace shared_signin {

// True when bytes is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// text without leading and trailing Unicode White_Space characters. Trimming stops at the first
// byte that does not start a well-formed code point.
std::string_view trim_white_space(std::string_view text);

}  // namespace shared_signin
