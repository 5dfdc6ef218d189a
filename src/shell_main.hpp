// The program's entry: a command-line sign-in action, or the desktop shell until its loop ends.
#pragma once
#include <cstddef>
#include <optional>

namespace kelto {

// Fixed by the program that runs the shell, before its start-up.
struct ShellOptions {
    std::optional<size_t> worker_threads;   // threads for asynchronous commands; none: one per CPU
};

[[noreturn]] void shell_main(int argc, char** argv, const ShellOptions& options = {});

}  // namespace kelto
