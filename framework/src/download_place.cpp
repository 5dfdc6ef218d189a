#include "download_place.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "download_name.hpp"

namespace fw {

namespace {

using base::UniqueFd;

// Every name in an open directory but "." and "..".
std::vector<std::string> entries(int dir) {
    std::vector<std::string> names;
    const int copy = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return names;
    DIR* stream = fdopendir(copy);
    if (!stream) {
        close(copy);
        return names;
    }
    rewinddir(stream);
    while (const dirent* entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(stream);
    return names;
}

// The result of one try: 0, or the error number.
int by_rename(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    return renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int by_link(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return errno;
    unlinkat(from_dir, from.c_str(), 0);
    return 0;
}

int copy_bytes(int from, int to) {
    std::array<uint8_t, size_t{64} * 1024> buffer{};
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return fsync(to) == 0 ? 0 : errno;
        if (!base::write_all(to, std::span<const uint8_t>(buffer.data(), size_t(n)))) return errno ? errno : EIO;
    }
}

int by_copy(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    const UniqueFd source(openat(from_dir, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source) return errno;
    UniqueFd target(openat(to_dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!target) return errno;
    int error = copy_bytes(source.get(), target.get());
    if (!error && !target.close()) error = errno ? errno : EIO;
    // The file was made here by this copy, so an unfinished one is ours to remove.
    if (error) unlinkat(to_dir, to.c_str(), 0);
    return error;
}

// True when the file system does not offer the placement (or not between these directories).
bool not_offered(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EPERM || error == EXDEV;
}

}  // namespace

StagingDir::StagingDir(UniqueFd folder, UniqueFd dir, std::string name, std::string path)
    : folder_(std::move(folder)), dir_(std::move(dir)), name_(std::move(name)), path_(std::move(path)) {}

base::Result<StagingDir> StagingDir::create(const std::string& folder) {
    UniqueFd folder_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd) return base::fail_errno();
    // mkdtemp makes the directory 0700 under a name that nothing had.
    std::string path = folder + "/.partial-download-XXXXXX";
    if (!mkdtemp(path.data())) return base::fail_errno();
    std::string name = path.substr(folder.size() + 1);
    UniqueFd dir(openat(folder_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        const int error = errno;
        unlinkat(folder_fd.get(), name.c_str(), AT_REMOVEDIR);
        return base::fail_errno(error);
    }
    return StagingDir(std::move(folder_fd), std::move(dir), std::move(name), std::move(path));
}

StagingDir::~StagingDir() {
    if (!folder_ || !dir_) return;
    // Only the engine writes in here: its file, its intermediate file and its backup of one.
    for (const std::string& entry : entries(dir_.get()))
        if (unlinkat(dir_.get(), entry.c_str(), 0) != 0 && errno == EISDIR)
            unlinkat(dir_.get(), entry.c_str(), AT_REMOVEDIR);
    dir_.reset();
    if (unlinkat(folder_.get(), name_.c_str(), AT_REMOVEDIR) != 0)
        std::fprintf(stderr, "cannot remove %s: %s\n", path_.c_str(), base::error_text(errno).c_str());
}

base::Result<std::string> move_to_free_name(int from_dir, const std::string& from_name, int to_dir,
                                            const std::string& name, unsigned max_numbered, Placement first) {
    Placement placement = first;
    for (unsigned n = 0; n <= max_numbered;) {
        const std::string candidate = numbered_download_name(name, n);
        const int error = placement == Placement::Rename ? by_rename(from_dir, from_name, to_dir, candidate)
                          : placement == Placement::Link ? by_link(from_dir, from_name, to_dir, candidate)
                                                         : by_copy(from_dir, from_name, to_dir, candidate);
        if (error == 0) return candidate;
        if (error == EEXIST) {
            ++n;
        } else if (placement != Placement::Copy && not_offered(error)) {
            placement = placement == Placement::Rename ? Placement::Link : Placement::Copy;
        } else {
            return base::fail(candidate + ": " + base::error_text(error));
        }
    }
    return base::fail("no free name for " + name);
}

}  // namespace fw
