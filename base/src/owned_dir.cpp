/*
 * Opens a directory and judges it through the descriptor rather than the name, so the checks and
 * the caller's later use concern the same directory even if the name is taken over in between.
 * Creation comes first when asked for, then the open, then the checks of type, owner and mode.
 */
#include "base/owned_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

std::expected<UniqueFd, OwnedDirFailure> open_owned_directory(const std::filesystem::path& dir, bool create,
                                                              mode_t refused, bool follow_link) {
    const auto system = [](int error) { return std::unexpected(OwnedDirFailure{false, error_text(error)}); };
    const auto refuse = [](std::string text) { return std::unexpected(OwnedDirFailure{true, std::move(text)}); };
    if (create) {
        std::error_code ec;
        if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
        if (ec) return std::unexpected(OwnedDirFailure{false, ec.message()});
        // An existing entry is no failure yet: the open and the checks below decide whether it is
        // acceptable.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return system(errno);
    }
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | (follow_link ? 0 : O_NOFOLLOW) | O_CLOEXEC));
    if (!fd) {
        if (errno == ELOOP) return refuse("the directory is a symbolic link");
        if (errno == ENOTDIR) return refuse(error_text(errno));
        return system(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return system(errno);
    if (!S_ISDIR(st.st_mode)) return refuse(error_text(ENOTDIR));
    if (st.st_uid != ::geteuid()) return refuse("the directory belongs to another user");
    // Only mode bits that are also in refused count. Mode 0750 with refused 077 leaves 050, which
    // has no write bit and so passes here, but the next line refuses it.
    if ((st.st_mode & refused & (S_IWGRP | S_IWOTH)) != 0) return refuse("the directory is writable by others");
    if ((st.st_mode & refused) != 0) return refuse("the directory is open to others");
    return fd;
}

}  // namespace base
