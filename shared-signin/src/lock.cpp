#include "shared_signin/lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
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

// The locks this process holds, the steps running under them and whether the process is ending:
// all under one mutex, so that no step and no lock file can begin once the ending has begun.
std::mutex g_state_mutex;
std::condition_variable g_steps_done;
std::vector<DeviceLock::Held*> g_held;
bool g_ending = false;
int g_steps = 0;
// Steps of this thread in progress: a step begun before the ending may still finish its work.
thread_local int t_steps = 0;

// flock belongs to the open file description, so it does not keep two threads of ours apart.
std::mutex g_dir_mutex;
// No lock on the directory is waited for longer than this; our holders keep it for microseconds.
constexpr std::chrono::milliseconds DIR_GUARD_WAIT{500};
constexpr std::chrono::milliseconds DIR_GUARD_POLL{2};

// May this thread start something under a lock now? Call with g_state_mutex held.
bool may_start() { return !g_ending || t_steps > 0; }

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

// flock on the sign-in directory, beside a mutex for our own threads: our processes judge, renew
// and remove the lock file only while holding it, so none of them can remove a file that another
// created or renewed meanwhile. Where the file system has no flock, the file protocol alone is
// left. The wait is bounded: a guard not had in time leaves the caller to go on without it.
class DirGuard {
public:
    DirGuard(int dir_fd, bool wait) : fd_(dir_fd) {
        const auto deadline = std::chrono::steady_clock::now() + (wait ? DIR_GUARD_WAIT : std::chrono::milliseconds(0));
        // Polled like the flock below (a timed lock would also do, but ThreadSanitizer does not see
        // the clock-based lock it is built on and reports every unlock).
        while (!g_dir_mutex.try_lock()) {
            if (std::chrono::steady_clock::now() >= deadline) return;
            std::this_thread::sleep_for(DIR_GUARD_POLL);
        }
        in_process_ = true;
        int error = 0;
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            error = errno;
            if (error == EINTR) continue;
            if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(DIR_GUARD_POLL);
        }
        // Without flock support the mutex alone keeps our threads apart.
        if (error != EWOULDBLOCK) return;
        g_dir_mutex.unlock();
        in_process_ = false;
    }
    ~DirGuard() {
        if (locked_) (void)::flock(fd_, LOCK_UN);
        if (in_process_) g_dir_mutex.unlock();
    }
    DirGuard(const DirGuard&) = delete;
    DirGuard& operator=(const DirGuard&) = delete;
    // Another thread or process of ours is judging, renewing or removing the lock file right now.
    bool taken_elsewhere() const { return !in_process_; }

private:
    int fd_;
    bool in_process_ = false;
    bool locked_ = false;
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
    std::lock_guard lock(g_state_mutex);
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
    const LockStep step;
    if (!step.begun() || !refresh()) return false;
    write();
    return true;
}

LockStep::LockStep() {
    std::lock_guard lock(g_state_mutex);
    if (!may_start()) return;
    ++g_steps;
    ++t_steps;
    begun_ = true;
}

LockStep::~LockStep() {
    if (!begun_) return;
    std::lock_guard lock(g_state_mutex);
    --t_steps;
    if (--g_steps == 0) g_steps_done.notify_all();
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

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        {
            // Created and recorded in one step, so that an ending process leaves no file behind.
            std::lock_guard lock(g_state_mutex);
            if (!may_start()) return std::unexpected(io_error("the process is ending"));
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
    std::unique_lock lock(g_state_mutex);
    g_ending = true;  // for good: from here on no step and no lock file begins
    // A step that does not end in time is left alone; its lock goes stale rather than being
    // pulled from under it.
    if (!g_steps_done.wait_for(lock, STEP_WAIT, [] { return g_steps == 0; })) return;
    for (const DeviceLock::Held* held : g_held) remove_if_ours(*held);
}

}  // namespace shared_signin
