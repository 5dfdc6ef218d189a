// Internal invariant failures end the process at once: nothing is unwound.
#pragma once
#include <string_view>

namespace base {

// Writes message and a line feed to standard error, then aborts.
[[noreturn]] void fatal(std::string_view message);

// Ends the process with code after flushing standard output and error; no destructors run, so
// detached threads cannot trip over torn-down globals.
[[noreturn]] void end_process(int code);

}  // namespace base
