// The sign-in directory may sit in the shared temporary directory, where anyone can create names.
#pragma once
#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <string>

#include "base/owned_dir.hpp"

namespace shared_signin {

// Opens dir (not followed) when it is a directory owned by this process's user that nobody else
// may write to; otherwise fails with a short reason or the system's message. With create, missing
// parents are made first and dir itself by mkdir with mode 0700.
inline std::expected<base::UniqueFd, std::string> open_own_directory(const std::filesystem::path& dir, bool create) {
    auto fd = base::open_owned_directory(dir, create, S_IWGRP | S_IWOTH);
    if (!fd) return std::unexpected(std::move(fd.error().text));
    return std::move(*fd);
}

}  // namespace shared_signin
