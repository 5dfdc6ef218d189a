#include "shared_signin/lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "fd.hpp"
#include "own_dir.hpp"

namespace shared_signin {
namespace {

DeviceLockError io_error(std::string text) { return {DeviceLockError::Kind::Io, std::move(text)}; }

std::chrono::system_clock::time_point mtime_of(const struct stat& st) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Follows links, as anyone judging a lock file by its age does.
bool stands_stale(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec >= 1'000'000'000) return false;
    return lock_is_stale(mtime_of(st), std::chrono::system_clock::now());
}

}  // namespace

bool lock_is_stale(std::chrono::system_clock::time_point mtime, std::chrono::system_clock::time_point now) {
    return now >= mtime && now - mtime > LOCK_STALE_AGE;
}

DeviceLock::DeviceLock(std::filesystem::path path, int fd, dev_t dev, ino_t ino)
    : path_(std::move(path)), held_(true), fd_(fd), dev_(dev), ino_(ino) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      held_(std::exchange(other.held_, false)),
      fd_(std::exchange(other.fd_, -1)),
      dev_(other.dev_),
      ino_(other.ino_) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        held_ = std::exchange(other.held_, false);
        fd_ = std::exchange(other.fd_, -1);
        dev_ = other.dev_;
        ino_ = other.ino_;
    }
    return *this;
}

DeviceLock::~DeviceLock() { release(); }

bool DeviceLock::still_ours() const {
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
}

bool DeviceLock::refresh() {
    if (!held_) return false;
    // The open descriptor pins our file: touching it never renews another holder's lock.
    (void)::futimens(fd_, nullptr);
    return still_ours();
}

void DeviceLock::release() {
    if (!held_) return;
    held_ = false;
    if (still_ours()) (void)::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::expected<DeviceLock, DeviceLockError> acquire_device_lock(const std::filesystem::path& dir,
                                                               std::chrono::nanoseconds wait) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(io_error(ec.message()));
    if (auto own = check_own_directory(dir); !own) return std::unexpected(io_error(own.error()));
    (void)::chmod(dir.c_str(), 0700);

    const std::filesystem::path path = dir / "device.lock";
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd) {
            const std::string content = std::to_string(::getpid()) + "\n";
            (void)write_all(fd.get(), content.data(), content.size());
            struct stat st {};
            if (::fstat(fd.get(), &st) != 0) {
                // Without its identity the file could not be told from a successor's: give it up.
                const int err = errno;
                (void)::unlink(path.c_str());
                return std::unexpected(io_error(std::strerror(err)));
            }
            return DeviceLock(path, fd.release(), st.st_dev, st.st_ino);
        }
        if (errno == EINTR) continue;
        if (errno != EEXIST) return std::unexpected(io_error(std::strerror(errno)));
        if (stands_stale(path) && ::unlink(path.c_str()) == 0) continue;
        if (std::chrono::steady_clock::now() - start >= wait) {
            return std::unexpected(DeviceLockError{DeviceLockError::Kind::TimedOut, {}});
        }
        std::this_thread::sleep_for(LOCK_POLL);
    }
}

}  // namespace shared_signin
