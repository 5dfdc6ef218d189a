/*
 * Builds one prefixed, newline-terminated line and hands it to stderr in a single fwrite, then
 * flushes so it appears at once.
 */
#include "shared_signin/log.hpp"

#include <cstdio>

namespace shared_signin {

std::string signin_line(std::string_view text) {
    std::string line = "[kelto-signin] ";
    line.append(text);
    line.push_back('\n');
    return line;
}

void log_signin_line(std::string_view text) {
    const std::string line = signin_line(text);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace shared_signin
