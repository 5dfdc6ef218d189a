/*
 * Two ways to end the process without unwinding: an abort after a message, or an exit after a
 * flush.
 */
#include "base/fatal.hpp"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

namespace base {

namespace {

void print_line(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void fatal(std::string_view message) {
    print_line(message);
    std::abort();
}

void end_process(int code) {
    // A null argument flushes all open output streams; _exit does no stdio flushing of its own.
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace base
