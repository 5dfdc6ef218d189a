// The program's entry: a command-line sign-in action, or the desktop shell until its loop ends.
#pragma once
#include "shell_options.hpp"

namespace kelto {

[[noreturn]] void shell_main(int argc, char** argv, const ShellOptions& options = {});

}  // namespace kelto
