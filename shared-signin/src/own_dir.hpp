// The sign-in directory may sit in the shared temporary directory, where anyone can create names.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include "base/result.hpp"

#include "base/env.hpp"
#include "base/owned_dir.hpp"

namespace shared_signin {

// Opens dir when it is a directory owned by this process's user, whatever its mode; otherwise
// fails with a short reason or the system's message. A link is followed only when dir is the one
// configured in KELTO_SIGNIN_DIR, and then what it leads to is judged. With create, missing
// parents are made first, dir itself by mkdir with mode 0700, and dir is set to 0700: other
// apps of the platform may have made it under a looser umask, and only its owner belongs there.
inline base::Result<base::UniqueFd> open_own_directory(const std::filesystem::path& dir, bool create) {
    const bool configured = base::env_value("KELTO_SIGNIN_DIR").value_or("") == dir.native();
    auto fd = base::open_owned_directory(dir, create, 0, configured && !dir.empty());
    if (!fd) return std::unexpected(std::move(fd.error().text));
    if (create) (void)::fchmod(fd->get(), 0700);
    return std::move(*fd);
}

}  // namespace shared_signin
