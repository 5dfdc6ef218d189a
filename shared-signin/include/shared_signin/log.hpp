// The sign-in log line: one line per event on standard error.
#pragma once
#include <string>
#include <string_view>

namespace shared_signin {

// "[kelto-signin] {text}\n".
std::string signin_line(std::string_view text);

// Writes signin_line(text) to standard error in one write.
void log_signin_line(std::string_view text);

}  // namespace shared_signin
