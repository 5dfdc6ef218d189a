// The shell with a single thread for asynchronous commands, for the cases that show that a
// command waiting on a slow job holds none.
#include "shell.hpp"

int main(int argc, char** argv) {
    kelto::ShellOptions options;
    options.worker_threads = 1;
    kelto::shell_main(argc, argv, options);
}
