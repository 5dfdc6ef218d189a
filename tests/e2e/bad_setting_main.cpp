// The shell built with an access-table origin pattern that does not compile, for the start-up
// failure case only.
#include "shell.hpp"

int main(int argc, char** argv) {
    kelto::ShellOptions options;
    options.origins.service_subdomain_pattern = "https://(a|b).kelto.tv";
    kelto::shell_main(argc, argv, options);
}
