// The sign-in directory may sit in the shared temporary directory, where anyone can create names.
#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace shared_signin {

// Succeeds when dir itself (not followed) is a directory owned by this process's user; otherwise
// fails with a short reason or the system's message.
std::expected<void, std::string> check_own_directory(const std::filesystem::path& dir);

}  // namespace shared_signin
