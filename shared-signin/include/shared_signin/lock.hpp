// The device lock: "device.lock" in the sign-in directory, created exclusively by its holder.
// It serialises every change of the shared sign-in across processes, and between two jobs of one
// process, which exclude each other through the file as well. Our own judging, renewing and
// removing of the file is kept apart by flock on the directory and, among our threads, a mutex.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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
// as stale never removes the next holder's file. The guard keeps the file and its directory open
// (close-on-exec), so the file's identity cannot be reused while it is held.
//
// Between processes of ours, removing a stale file, renewing and releasing happen under flock on
// the directory, each after checking that the file is still the one it means; the file protocol
// itself (exclusive creation, "pid\n", stale after LOCK_STALE_AGE by modification time) is the one
// every app of the platform follows.
class DeviceLock {
public:
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock();

    const std::filesystem::path& path() const { return path_; }
    bool held() const { return held_ != nullptr; }

    // Renews the lock file's modification time, so that a hold longer than LOCK_STALE_AGE is not
    // taken as abandoned, and answers whether the file is still ours. Call it after every call
    // that can wait (server, secret store); false means the lock is lost: stop and answer "busy".
    bool refresh();

    // Renews the lock and, only while it is still ours, runs write (a store, delete or marker
    // write) as a LockStep. False, with write not run, when the lock is lost or the process is
    // ending and write is not part of a step begun before.
    bool write_while_held(const std::function<void()>& write);

    // Removes the lock file when it is still ours; runs once, later calls do nothing.
    void release();

    // What a held lock keeps open; known only to the lock's own code.
    struct Held;

private:
    friend std::expected<DeviceLock, DeviceLockError> acquire_device_lock(const std::filesystem::path&,
                                                                          std::chrono::nanoseconds);
    DeviceLock(std::filesystem::path path, std::unique_ptr<Held> held);

    std::filesystem::path path_;
    std::unique_ptr<Held> held_;
};

// Creates dir (mkdir with mode 0700; missing parents 0777 before umask), sets it to 0700 and
// takes "device.lock" in it, waiting up to wait (40 ms between attempts) while a live lock stands.
// A stale lock is removed and the creation retried at once. dir must be a directory owned by this
// user, whatever its mode: a directory of another user (say, planted in the shared temporary
// directory) or something else under the name is an Io failure, and so is a symbolic link unless
// dir is the one configured in KELTO_SIGNIN_DIR (then what the link leads to is judged).
std::expected<DeviceLock, DeviceLockError> acquire_device_lock(const std::filesystem::path& dir,
                                                               std::chrono::nanoseconds wait);

// The longest a process ending on a signal waits for the steps in flight: a server call up to its
// time-outs (8 s to the head, 8 s for the body), taking a lost lock again, and the secret store.
inline constexpr std::chrono::nanoseconds STEP_WAIT = std::chrono::seconds{16} + LOCK_WAIT + std::chrono::seconds{5};

// Work under the lock that must run to its end once begun: a server call whose reply is then
// stored, a delete and the marker written after it. A process ending on a signal lets the steps in
// flight finish before it gives up its locks; once the ending has begun no new step begins, while
// a step begun before may still take a lost lock again and write.
class LockStep {
public:
    LockStep();
    ~LockStep();
    LockStep(const LockStep&) = delete;
    LockStep& operator=(const LockStep&) = delete;
    // False when the process was already ending: do not start the work.
    bool begun() const { return begun_; }

private:
    bool begun_ = false;
};

// For a process about to end on a signal, from an ordinary thread (never a signal handler): from
// now on no step and no lock begins; waits up to STEP_WAIT for the steps in flight, then removes
// every lock file the process holds.
void release_device_locks_for_exit();

// The stale rule: now is not earlier than mtime and lies strictly more than LOCK_STALE_AGE later.
bool lock_is_stale(std::chrono::system_clock::time_point mtime, std::chrono::system_clock::time_point now);

}  // namespace shared_signin
