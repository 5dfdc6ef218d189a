// The device lock: "device.lock" in the sign-in directory, created exclusively by its holder.
// It serialises every change of the shared sign-in across processes (and between two jobs of one
// process); there is no in-process mutex.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace shared_signin {

// The wait that every caller passes.
inline constexpr std::chrono::nanoseconds LOCK_WAIT = std::chrono::seconds{3};
// A lock file whose modification time is strictly older than this is abandoned.
inline constexpr std::chrono::nanoseconds LOCK_STALE_AGE = std::chrono::seconds{20};
// Pause between two attempts to create the lock file.
inline constexpr std::chrono::nanoseconds LOCK_POLL = std::chrono::milliseconds{40};

struct DeviceLockError {
    enum class Kind { TimedOut, Io };
    Kind kind;
    std::string text;  // the system's message for Io; empty for TimedOut. Never shown to users.
};

// The guard of a held lock. Move-only; releasing (or dropping) it removes the lock file, but only
// while the file at the path is still the one this guard created: a holder whose lock was broken
// as stale never removes the next holder's file. The guard keeps the file open (close-on-exec) for
// that check, so its identity cannot be reused while it is held.
class DeviceLock {
public:
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock();

    const std::filesystem::path& path() const { return path_; }
    bool held() const { return held_; }

    // Renews the lock file's modification time, so that a hold longer than LOCK_STALE_AGE is not
    // taken as abandoned; call it before each slow step. True while the file is still ours.
    bool refresh();

    // Removes the lock file when it is still ours; runs once, later calls do nothing.
    void release();

private:
    friend std::expected<DeviceLock, DeviceLockError> acquire_device_lock(const std::filesystem::path&,
                                                                           std::chrono::nanoseconds);
    DeviceLock(std::filesystem::path path, int fd, dev_t dev, ino_t ino);
    bool still_ours() const;

    std::filesystem::path path_;
    bool held_ = false;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// Creates dir (mode 0777 before umask, then 0700) and takes "device.lock" in it, waiting up to
// wait (40 ms between attempts) while a live lock stands. A stale lock is removed and the creation
// retried at once. dir must be a real directory owned by this user: a symbolic link or a directory
// of another user (say, planted in the shared temporary directory) is an Io failure.
std::expected<DeviceLock, DeviceLockError> acquire_device_lock(const std::filesystem::path& dir,
                                                               std::chrono::nanoseconds wait);

// The stale rule: now is not earlier than mtime and lies strictly more than LOCK_STALE_AGE later.
bool lock_is_stale(std::chrono::system_clock::time_point mtime, std::chrono::system_clock::time_point now);

}  // namespace shared_signin
