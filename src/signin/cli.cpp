#include "signin/cli.hpp"

#include <cstdio>
#include <cstdlib>

namespace kelto {

namespace {
[[noreturn]] void unavailable(const char* flag) {
    std::fprintf(stderr, "kelto-lumo: %s is not available in this build\n", flag);
    std::exit(2);
}
}  // namespace

void cli_signin_state() { unavailable("--kelto-signin-state"); }
void cli_signout() { unavailable("--kelto-signout"); }

}  // namespace kelto
