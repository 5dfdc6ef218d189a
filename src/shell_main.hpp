// The program's entry: a command-line sign-in action, or the desktop shell until its loop ends.
#pragma once
#include "context/access.hpp"

namespace kelto {

// What a test build starts the shell with; the shipped program starts with the defaults.
struct StartOptions {
    OriginSettings origins;   // the access table's remote origins
};

[[noreturn]] void shell_main(int argc, char** argv, const StartOptions& options = {});

}  // namespace kelto
