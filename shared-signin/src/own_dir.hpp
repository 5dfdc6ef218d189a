// The sign-in directory may sit in the shared temporary directory, where anyone can create names.
#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "fd.hpp"

namespace shared_signin {

// Opens dir (not followed) when it is a directory owned by this process's user that nobody else
// may write to; otherwise fails with a short reason or the system's message. With create, missing
// parents are made first (mode 0777 before umask) and dir itself by mkdir with mode 0700.
std::expected<UniqueFd, std::string> open_own_directory(const std::filesystem::path& dir, bool create);

}  // namespace shared_signin
