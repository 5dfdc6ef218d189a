// The shell trusting the end-to-end tests' own installer key (made when the build is
// configured), for the self-update cases only.
#include "shell.hpp"

int main(int argc, char** argv) {
    kelto::ShellOptions options;
    options.update_trusted_key = KT_E2E_UPDATE_KEY;
    kelto::shell_main(argc, argv, options);
}
