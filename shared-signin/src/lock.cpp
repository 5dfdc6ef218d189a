#include "shared_signin/lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/fd.hpp"
#include "own_dir.hpp"

namespace shared_signin {

struct DeviceLock::Held {
    base::UniqueFd dir;
    base::UniqueFd file;
    dev_t dev = 0;
    ino_t ino = 0;
};

namespace {

constexpr const char* LOCK_NAME = "device.lock";

// The locks this process holds, so that a process ending on a signal can give them up; held and
// changed only for short steps (creating a lock file, forgetting a released one).
std::mutex g_held_mutex;
std::vector<DeviceLock::Held*> g_held;
bool g_ending = false;
// Taken shared by every write under a lock and for good by a process that is ending.
std::shared_timed_mutex g_writes;

DeviceLockError io_error(std::string text) { return {DeviceLockError::Kind::Io, std::move(text)}; }

std::chrono::system_clock::time_point mtime_of(const struct stat& st) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Follows links, as anyone judging a lock file by its age does.
bool stat_lock(int dir_fd, struct stat& st) { return ::fstatat(dir_fd, LOCK_NAME, &st, 0) == 0; }

bool stands_stale(const struct stat& st) {
    if (st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec >= 1'000'000'000) return false;
    return lock_is_stale(mtime_of(st), std::chrono::system_clock::now());
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// flock on the sign-in directory: our processes judge, renew and remove the lock file only while
// holding it, so none of them can remove a file that another created or renewed meanwhile. Where
// the file system has no flock, the file protocol alone is left.
class DirGuard {
public:
    DirGuard(int dir_fd, bool wait) : fd_(dir_fd) {
        int rc;
        do rc = ::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB));
        while (rc != 0 && errno == EINTR);
        locked_ = rc == 0;
        taken_elsewhere_ = rc != 0 && errno == EWOULDBLOCK;
    }
    ~DirGuard() {
        if (locked_) (void)::flock(fd_, LOCK_UN);
    }
    DirGuard(const DirGuard&) = delete;
    DirGuard& operator=(const DirGuard&) = delete;
    // Another process of ours is judging, renewing or removing the lock file right now.
    bool taken_elsewhere() const { return taken_elsewhere_; }

private:
    int fd_;
    bool locked_ = false;
    bool taken_elsewhere_ = false;
};

// Removes the lock file judged stale, unless it changed since (another holder's new file, or the
// same one renewed). A guard held by another process counts as a failed removal.
bool remove_if_unchanged(int dir_fd, const struct stat& judged) {
    const DirGuard guard(dir_fd, false);
    struct stat now {};
    return !guard.taken_elsewhere() && stat_lock(dir_fd, now) && same_file(now, judged) &&
           ::unlinkat(dir_fd, LOCK_NAME, 0) == 0;
}

// Whether the name still stands for our file; call under the guard.
bool still_ours(const DeviceLock::Held& held) {
    struct stat st {};
    return ::fstatat(held.dir.get(), LOCK_NAME, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == held.dev &&
           st.st_ino == held.ino;
}

void remove_if_ours(const DeviceLock::Held& held) {
    const DirGuard guard(held.dir.get(), true);
    if (still_ours(held)) (void)::unlinkat(held.dir.get(), LOCK_NAME, 0);
}

void forget_held(const DeviceLock::Held* held) {
    std::lock_guard lock(g_held_mutex);
    std::erase(g_held, held);
}

}  // namespace

bool lock_is_stale(std::chrono::system_clock::time_point mtime, std::chrono::system_clock::time_point now) {
    return now >= mtime && now - mtime > LOCK_STALE_AGE;
}

DeviceLock::DeviceLock(std::filesystem::path path, std::unique_ptr<Held> held)
    : path_(std::move(path)), held_(std::move(held)) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept = default;

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        held_ = std::move(other.held_);
    }
    return *this;
}

DeviceLock::~DeviceLock() { release(); }

bool DeviceLock::refresh() {
    if (!held_) return false;
    const DirGuard guard(held_->dir.get(), true);
    // The open descriptor pins our file: touching it never renews another holder's lock.
    (void)::futimens(held_->file.get(), nullptr);
    return still_ours(*held_);
}

bool DeviceLock::write_while_held(const std::function<void()>& write) {
    std::shared_lock writing(g_writes);
    if (!refresh()) return false;
    write();
    return true;
}

void DeviceLock::release() {
    if (!held_) return;
    forget_held(held_.get());
    remove_if_ours(*held_);
    held_.reset();
}

std::expected<DeviceLock, DeviceLockError> acquire_device_lock(const std::filesystem::path& dir,
                                                               std::chrono::nanoseconds wait) {
    auto own = open_own_directory(dir, true);
    if (!own) return std::unexpected(io_error(own.error()));
    base::UniqueFd dir_fd = std::move(*own);
    (void)::fchmod(dir_fd.get(), 0700);

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        {
            // Created and recorded in one step, so that an ending process leaves no file behind.
            std::lock_guard lock(g_held_mutex);
            if (g_ending) return std::unexpected(io_error("the process is ending"));
            base::UniqueFd fd(::openat(dir_fd.get(), LOCK_NAME, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (fd) {
                const std::string content = std::to_string(::getpid()) + "\n";
                (void)base::write_all(fd.get(), {reinterpret_cast<const uint8_t*>(content.data()), content.size()});
                struct stat st {};
                if (::fstat(fd.get(), &st) != 0) {
                    // Without its identity the file could not be told from a successor's: give it up.
                    const int err = errno;
                    (void)::unlinkat(dir_fd.get(), LOCK_NAME, 0);
                    return std::unexpected(io_error(std::strerror(err)));
                }
                auto held = std::make_unique<DeviceLock::Held>(
                    DeviceLock::Held{std::move(dir_fd), std::move(fd), st.st_dev, st.st_ino});
                g_held.push_back(held.get());
                return DeviceLock(dir / LOCK_NAME, std::move(held));
            }
            if (errno == EINTR) continue;
            if (errno != EEXIST) return std::unexpected(io_error(std::strerror(errno)));
        }
        struct stat judged {};
        if (stat_lock(dir_fd.get(), judged) && stands_stale(judged) && remove_if_unchanged(dir_fd.get(), judged))
            continue;
        if (std::chrono::steady_clock::now() - start >= wait) {
            return std::unexpected(DeviceLockError{DeviceLockError::Kind::TimedOut, {}});
        }
        std::this_thread::sleep_for(LOCK_POLL);
    }
}

void release_device_locks_for_exit() {
    // Never given back: nothing is written under a lock after this.
    const bool quiet = g_writes.try_lock_for(LOCK_WAIT);
    std::lock_guard lock(g_held_mutex);
    g_ending = true;
    // A write that does not end is left alone; its lock goes stale rather than being pulled from under it.
    if (!quiet) return;
    for (const DeviceLock::Held* held : g_held) remove_if_ours(*held);
}

}  // namespace shared_signin
