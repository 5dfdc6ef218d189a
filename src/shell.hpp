// The program's entry: a command-line sign-in action, or the desktop shell until its loop ends.
#pragma once
#include <cstddef>
#include <optional>

#include "context/access.hpp"

namespace kelto {

// Fixed by the program that runs the shell, before its start-up; the shipped program starts
// with the defaults.
struct ShellOptions {
    std::optional<size_t> worker_threads;   // threads for asynchronous commands; none: one per CPU
    OriginSettings origins;                 // the access table's remote origins
};

[[noreturn]] void shell_main(int argc, char** argv, const ShellOptions& options = {});

}  // namespace kelto
