// Child processes, started without a shell.
#pragma once
#include <string>
#include <vector>

#include "base/result.hpp"

namespace kelto {

enum class Stdio { Inherit, Null };

struct SpawnOptions {
    Stdio in = Stdio::Inherit;
    Stdio out = Stdio::Inherit;
    Stdio err = Stdio::Inherit;
};

// Starts program (looked up on PATH when it holds no "/") with args, not waited for; the child
// is reaped in the background so that no zombie stays. Fails with the system error's text.
base::Result<void> process_spawn(const std::string& program, const std::vector<std::string>& args,
                                 SpawnOptions options = {});

// Runs program to its end. Answers true when it exited normally with status 0, false for any
// other end; fails with the system error's text when it could not be started.
base::Result<bool> process_status(const std::string& program, const std::vector<std::string>& args,
                                  SpawnOptions options = {});

}  // namespace kelto
