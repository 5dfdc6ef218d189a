// Directories of ours under names that others could take first (the shared temporary directory).
#pragma once
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

#include "base/fd.hpp"

namespace base {

struct OwnedDirFailure {
    bool refused = false;  // something is there under the name, but not a directory that is ours alone
    std::string text;      // the reason, or the system's message
};

// Opens dir without following a link (with follow_link, through one, judging what it leads to)
// and accepts it only when it is a directory owned by this process's user whose mode has none of
// the refused bits (S_IWGRP | S_IWOTH: no one else may write there; 077: no one else may enter;
// 0: any mode). With create, missing parents are made first (mode 0777 before umask) and dir
// itself by mkdir with mode 0700, so it is never open to others.
std::expected<UniqueFd, OwnedDirFailure> open_owned_directory(const std::filesystem::path& dir, bool create,
                                                              mode_t refused, bool follow_link = false);

}  // namespace base
