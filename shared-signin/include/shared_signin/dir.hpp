// The per-user sign-in directory. Nothing is cached: every call re-reads the environment.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace shared_signin {

// The sign-in directory (not created here): KELTO_SIGNIN_DIR when set and not empty, else
// "kelto-signin-{fnv}" under XDG_RUNTIME_DIR (when set and not empty) or the temporary directory.
// When the one in the temporary directory is another user's (or no directory), the same name
// under XDG_STATE_HOME (or ~/.local/state) instead, said once per process in a sign-in log line.
std::filesystem::path signin_dir();

// "kelto-signin-" and the low 32 bits of the 64-bit FNV-1a hash of home, as 8 lowercase hex digits.
std::string signin_dir_name(std::string_view home);

}  // namespace shared_signin
