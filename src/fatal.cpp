#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace kelto {

void fatal(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

void end_process(int code) {
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace kelto
