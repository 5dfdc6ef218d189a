// The device lock, with real processes racing for it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include "shared_signin/lock.hpp"
#include "test_support/env.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

// The C library's environment array, ended by a null pointer; spawn_worker copies its pointers so
// that a worker inherits the test's own environment.
extern char** environ;

using namespace shared_signin;
using namespace std::chrono_literals;
using test_support::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds, which matters at the bounds below: a wait of 199.9 ms counts as
// 199 and fails a check for at least 200, while 50.9 ms still passes a limit of 50. The steady
// clock keeps a change of the wall clock out of these figures.
std::chrono::milliseconds elapsed_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Reads the time stamp of the name itself, not of a link's target. On failure it gives the epoch,
// so a check that the file is recent fails instead of passing by accident.
std::chrono::system_clock::time_point mtime(const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return {};
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Runs a worker copy of this binary (mode "--lock-worker" or "--race-worker"), with extra
// environment entries.
pid_t spawn_worker(const std::vector<std::string>& args, const std::string& mode = "--lock-worker",
                   std::vector<std::string> env = {}) {
    std::vector<std::string> all = {"/proc/self/exe", mode};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of `all`, which must not grow or go away until the
    // spawn call has returned.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // The extra entries go ahead of the inherited ones, so a lookup that takes the first match for
    // a name finds the test's value.
    for (auto& e : env) envp.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn reports failure through its return value. That becomes -1 here, which is why
    // callers check for a pid above 0 before waiting on it.
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

bool wait_all_ok(const std::vector<pid_t>& pids) {
    bool ok = true;
    for (pid_t pid : pids) {
        int status = 0;
        // `ok` stands last in the chain so that waitpid runs for each pid even after an earlier
        // worker failed; put first, it would short-circuit and leave the remaining children
        // unreaped. A worker killed by a signal counts as a failure too.
        ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

// The most holders at once in an "enter PID" / "leave PID" log, and how many entered.
std::pair<int, int> most_at_once(const std::string& log) {
    std::istringstream lines(log);
    std::string word, pid;
    // A running count of holders. For "enter 1, enter 2, leave 1, leave 2" `inside` goes 1, 2, 1,
    // 0, giving {2, 2}; proper turns give a `most` of 1, and an empty log gives {0, 0}.
    int inside = 0, most = 0, entries = 0;
    while (lines >> word >> pid) {
        if (word == "enter") {
            most = std::max(most, ++inside);
            ++entries;
        } else {
            --inside;
        }
    }
    return {most, entries};
}

}  // namespace

// --lock-worker DIR LOG ROUNDS HOLD_MS: takes the lock ROUNDS times, logging enter and leave.
int lock_worker(int argc, char** argv) {
    // Six counts the program name and the mode word besides the four arguments. Exit code 2 stands
    // for a setup or logging failure, 1 for a lock that was not obtained.
    if (argc != 6) return 2;
    const std::filesystem::path dir = argv[2];
    const std::string log = argv[3];
    const int rounds = std::stoi(argv[4]);
    const auto hold = std::chrono::milliseconds(std::stoi(argv[5]));
    // O_APPEND puts each write at the current end of the file, so workers sharing the log don't
    // overwrite one another and its order shows the order of events.
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 2;
    const std::string pid = std::to_string(::getpid());
    for (int i = 0; i < rounds; ++i) {
        auto lock = acquire_device_lock(dir, 20s);
        if (!lock) return 1;
        const std::string enter = "enter " + pid + "\n", leave = "leave " + pid + "\n";
        // "enter" is written after the lock is taken and "leave" before it is released. The logged
        // span thus lies inside the real hold, and two overlapping spans in the log prove two
        // holders at once.
        if (::write(fd, enter.data(), enter.size()) < 0) return 2;
        std::this_thread::sleep_for(hold);
        if (::write(fd, leave.data(), leave.size()) < 0) return 2;
        lock->release();
    }
    ::close(fd);
    return 0;
}

// --race-worker DIR LOG GO_FD HOLD_MS WAIT_MS: waits until GO_FD reads end of file, then tries
// once to take the lock (waiting up to WAIT_MS) and, when it does, holds it for HOLD_MS.
int race_worker(int argc, char** argv) {
    if (argc != 7) return 2;
    const int log = ::open(argv[3], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log < 0) return 2;
    char byte;
    // The pipe gives end of file once the last write end is closed, so the parent releases all
    // waiting workers with a single close. A read error ends the loop as well.
    while (::read(std::stoi(argv[4]), &byte, 1) > 0) {
    }
    auto lock = acquire_device_lock(argv[2], std::chrono::milliseconds(std::stoi(argv[6])));
    // Running out of time is a normal result for a contender that lost, so it exits with 0; any
    // other error is a failure.
    if (!lock) return lock.error().kind == DeviceLockError::Kind::TimedOut ? 0 : 1;
    const std::string pid = std::to_string(::getpid());
    const std::string enter = "enter " + pid + "\n", leave = "leave " + pid + "\n";
    if (::write(log, enter.data(), enter.size()) < 0) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[5])));
    if (::write(log, leave.data(), leave.size()) < 0) return 2;
    // No explicit release here: the guard drops the lock on return, after "leave" has been logged.
    return 0;
}

TEST(Lock, StaleRule) {
    const auto now = std::chrono::system_clock::now();
    // The limit itself is still fresh: exactly 20 s old is kept, one nanosecond more is stale. A
    // time stamp in the future is never stale here, however far ahead it lies.
    EXPECT_FALSE(lock_is_stale(now - 20s, now));
    EXPECT_TRUE(lock_is_stale(now - 20s - 1ns, now));
    EXPECT_TRUE(lock_is_stale(now - 1h, now));
    EXPECT_FALSE(lock_is_stale(now, now));
    EXPECT_FALSE(lock_is_stale(now + 1ns, now));
    EXPECT_FALSE(lock_is_stale(now + 1h, now));
}

TEST(Lock, AcquireAndRelease) {
    TempDir tmp;
    const auto dir = tmp / "x" / "signin";
    // Both "x" and "signin" are missing, so acquiring has to create the whole path. A wait of zero
    // still makes one attempt.
    auto lock = acquire_device_lock(dir, 0s);
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(lock->path(), dir / "device.lock");
    EXPECT_EQ(test_support::read_file(dir / "device.lock"), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(std::filesystem::status(dir).permissions(), std::filesystem::perms::owner_all);

    // Ownership goes to `moved`. The old guard must then do nothing on release, or it would delete
    // a lock that is still held.
    DeviceLock moved = std::move(*lock);
    EXPECT_FALSE(lock->held());
    lock->release();  // a moved-from guard owns nothing
    EXPECT_TRUE(std::filesystem::exists(dir / "device.lock"));
    moved.release();
    EXPECT_FALSE(moved.held());
    EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
    // Releasing twice is allowed; the second call finds nothing held.
    moved.release();

    {
        auto again = acquire_device_lock(dir, 0s);
        ASSERT_TRUE(again.has_value());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "device.lock")) << "dropping the guard releases it";
}

TEST(Lock, SetsADirectoryOfOursTo0700WhateverItsMode) {
    using std::filesystem::perms;
    TempDir tmp;
    // Left by another app under umask 002, 000 or 077, or opened up by hand.
    for (const perms mode : {perms::owner_all | perms::group_all | perms::others_read | perms::others_exec, perms::all,
                             perms::owner_all | perms::group_write, perms::owner_all,
                             perms::owner_read | perms::owner_exec | perms::others_write}) {
        // The modes are 0775, 0777, 0720, 0700 and 0502. The last one denies its owner writing, so
        // for an ordinary user the mode has to be corrected before the lock file can be created.
        // The guard goes out of scope on each pass, which lets the next attempt with no wait
        // succeed.
        std::filesystem::permissions(tmp.path(), mode);
        auto lock = acquire_device_lock(tmp.path(), 0s);
        // The mode is printed in decimal on failure, so 0775 shows as 509.
        ASSERT_TRUE(lock.has_value()) << static_cast<int>(mode);
        EXPECT_EQ(std::filesystem::status(tmp.path()).permissions(), perms::owner_all);
        EXPECT_TRUE(std::filesystem::exists(tmp / "device.lock"));
    }
}

TEST(Lock, LiveLockTimesOut) {
    TempDir tmp;
    auto held = acquire_device_lock(tmp.path(), 0s);
    ASSERT_TRUE(held.has_value());
    // Both attempts come from the process that already holds the lock, and they are refused all
    // the same: the guard is not re-entrant. The result must come no sooner than the wait asked
    // for; the 500 ms on top is slack for a busy machine.
    for (auto wait : {0ms, 200ms}) {
        const auto start = Clock::now();
        auto second = acquire_device_lock(tmp.path(), wait);
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error().kind, DeviceLockError::Kind::TimedOut);
        EXPECT_GE(elapsed_since(start), wait);
        EXPECT_LT(elapsed_since(start), wait + 500ms);
    }
    EXPECT_TRUE(held->held());
}

TEST(Lock, StaleLockIsTakenOverAtOnce) {
    TempDir tmp;
    // Pid 1 belongs to a running process, yet the lock is taken over: its age of 21 s decides, not
    // whether the pid named in it is alive.
    test_support::write_file(tmp / "device.lock", "1\n");
    test_support::set_mtime_from_now(tmp / "device.lock", -21s);
    const auto start = Clock::now();
    auto lock = acquire_device_lock(tmp.path(), 0s);
    ASSERT_TRUE(lock.has_value());
    // With a zero wait the removal and the new attempt must both fit into the first try, without a
    // pause between them.
    EXPECT_LT(elapsed_since(start), 40ms);
    EXPECT_EQ(test_support::read_file(tmp / "device.lock"), std::to_string(::getpid()) + "\n");
}

TEST(Lock, YoungFutureAndUnremovableLocksAreKept) {
    const struct {
        std::chrono::nanoseconds age;
        bool directory;
    } cases[] = {{19s, false}, {-60s, false}, {21s, true}};
    for (const auto& c : cases) {
        TempDir tmp;
        const auto path = tmp / "device.lock";
        if (c.directory) {
            std::filesystem::create_directory(path);
            // A file inside keeps the directory from being removed by unlink or rmdir. Such a lock
            // has to end in a timeout, not in an endless retry or an Io error.
            test_support::write_file(path / "inside", "");
        } else {
            test_support::write_file(path, "1\n");
        }
        test_support::set_mtime_from_now(path, -c.age);
        const auto start = Clock::now();
        auto lock = acquire_device_lock(tmp.path(), 150ms);
        ASSERT_FALSE(lock.has_value()) << c.age.count();
        EXPECT_EQ(lock.error().kind, DeviceLockError::Kind::TimedOut);
        EXPECT_GE(elapsed_since(start), 150ms);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST(Lock, DirectoryThatIsNotOursIsAnIoFailure) {
    TempDir tmp;
    test_support::write_file(tmp / "file", "");
    std::filesystem::create_directory(tmp / "real");
    std::filesystem::permissions(tmp / "real", std::filesystem::perms::all);
    std::filesystem::create_directory_symlink(tmp / "real", tmp / "link");
    // Three ways to fail: a path below a regular file, a regular file itself, and a link to a
    // directory that would be fine if named directly.
    for (const auto& dir : {tmp / "file" / "sub", tmp / "file", tmp / "link"}) {
        auto lock = acquire_device_lock(dir, 0s);
        ASSERT_FALSE(lock.has_value()) << dir;
        EXPECT_EQ(lock.error().kind, DeviceLockError::Kind::Io);
        EXPECT_FALSE(lock.error().text.empty());
    }
    // The refusal must come before any change: neither a lock file nor a new mode may reach the
    // link's target.
    EXPECT_FALSE(std::filesystem::exists(tmp / "real" / "device.lock"));
    EXPECT_EQ(std::filesystem::status(tmp / "real").permissions(), std::filesystem::perms::all) << "mode left alone";

    // The directory configured for the sign-in is followed through a link, and judged by its target.
    {
        const test_support::ScopedEnv configured("KELTO_SIGNIN_DIR", (tmp / "link").string());
        auto lock = acquire_device_lock(tmp / "link", 0s);
        ASSERT_TRUE(lock.has_value());
        EXPECT_TRUE(std::filesystem::exists(tmp / "real" / "device.lock"));
        EXPECT_EQ(std::filesystem::status(tmp / "real").permissions(), std::filesystem::perms::owner_all);
    }

    // The checks above have already run for every user; only the part that needs chown to another
    // owner is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "handing a directory to another user needs root";
    const auto foreign = tmp / "foreign";
    std::filesystem::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    std::filesystem::create_directory_symlink(foreign, tmp / "to-foreign");
    // Being configured allows the link to be followed but doesn't lift the owner check, so the
    // same foreign directory is refused by its own path and through the link.
    const test_support::ScopedEnv configured("KELTO_SIGNIN_DIR", (tmp / "to-foreign").string());
    for (const auto& dir : {foreign, tmp / "to-foreign"}) {
        auto lock = acquire_device_lock(dir, 0s);
        ASSERT_FALSE(lock.has_value()) << dir;
        EXPECT_EQ(lock.error().kind, DeviceLockError::Kind::Io);
        EXPECT_FALSE(std::filesystem::exists(foreign / "device.lock"));
    }
}

TEST(Lock, ReleaseLeavesAnotherHoldersFile) {
    TempDir tmp;
    auto lock = acquire_device_lock(tmp.path(), 0s);
    ASSERT_TRUE(lock.has_value());
    // Our lock was broken as stale and someone else took it.
    std::filesystem::remove(tmp / "device.lock");
    test_support::write_file(tmp / "device.lock", "999999\n");
    // Ownership is judged by what is on disk now, not by the guard's memory of having taken the
    // lock. Refresh reports the loss, and release must leave the new holder's file with its text
    // intact.
    EXPECT_FALSE(lock->refresh());
    lock->release();
    EXPECT_EQ(test_support::read_file(tmp / "device.lock"), "999999\n");
}

TEST(Lock, RefreshKeepsALongHoldFresh) {
    TempDir tmp;
    auto lock = acquire_device_lock(tmp.path(), 0s);
    ASSERT_TRUE(lock.has_value());
    // At 30 s the file is past the 20 s limit, but nobody has taken it over, so its holder can
    // still renew it. Without the renewal, the attempt below would break the lock.
    test_support::set_mtime_from_now(lock->path(), -30s);
    EXPECT_TRUE(lock->refresh());
    EXPECT_LT(std::chrono::system_clock::now() - mtime(lock->path()), 5s);
    auto other = acquire_device_lock(tmp.path(), 0s);
    EXPECT_FALSE(other.has_value()) << "a refreshed lock is not stale";
}

TEST(Lock, ProcessesTakeTurns) {
    TempDir tmp;
    const auto log = tmp / "log";
    constexpr int workers = 6, rounds = 5;
    std::vector<pid_t> pids;
    for (int i = 0; i < workers; ++i) {
        // Six workers with five holds of 15 ms each need at least 450 ms in turn, far less than
        // the 20 s each of them is ready to wait, so a timeout points to a real problem.
        pids.push_back(spawn_worker({(tmp / "signin").string(), log.string(), std::to_string(rounds), "15"}));
        ASSERT_GT(pids.back(), 0);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream lines(test_support::read_file(log).value_or(""));
    std::string word, pid, holder;
    int entries = 0;
    while (lines >> word >> pid) {
        // An empty `holder` means nobody is inside. The log must strictly alternate: an "enter",
        // then a "leave" with the same pid. A second "enter" in between fails both checks below.
        if (holder.empty()) {
            EXPECT_EQ(word, "enter");
            holder = pid;
            ++entries;
        } else {
            EXPECT_EQ(word, "leave");
            EXPECT_EQ(pid, holder) << "two holders at once";
            holder.clear();
        }
    }
    EXPECT_TRUE(holder.empty());
    EXPECT_EQ(entries, workers * rounds);
    EXPECT_FALSE(std::filesystem::exists(tmp / "signin" / "device.lock"));
}

// Eight processes find the same abandoned lock at once, and each one's removal of it is slowed
// down: whoever removes a file must never remove the one another contender created meanwhile.
TEST(Lock, RaceOnAnAbandonedLockHasOneHolder) {
    constexpr int rounds = 15, workers = 8;
    int overlapping = 0, empty = 0;
    for (int round = 0; round < rounds; ++round) {
        // A new directory for each round gives it an empty log and its own abandoned lock, so the
        // counts of one round cannot leak into the next.
        TempDir tmp;
        const auto dir = tmp / "signin";
        std::filesystem::create_directory(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        test_support::write_file(dir / "device.lock", "1\n");
        test_support::set_mtime_from_now(dir / "device.lock", -60s);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        // Workers inherit the read end by its number but must not inherit the write end. If one
        // did, end of file would not come when the parent closes its copy, and the workers would
        // wait on each other.
        ASSERT_EQ(::fcntl(go[1], F_SETFD, FD_CLOEXEC), 0);
        std::vector<pid_t> pids;
        for (int i = 0; i < workers; ++i) {
            // Eight holds of 60 ms would take 480 ms, more than the 300 ms wait, so some workers
            // may time out. The test asks for at least one holder and no overlap, not for eight
            // turns.
            pids.push_back(spawn_worker(
                {dir.string(), (tmp / "log").string(), std::to_string(go[0]), "60", "300"}, "--race-worker",
                // A sanitizer build wants its runtime first; the shim goes before it.
                {"LD_PRELOAD=" SLOW_UNLINK, "KT_SLOW_UNLINK_MS=30", "ASAN_OPTIONS=verify_asan_link_order=0"}));
            ASSERT_GT(pids.back(), 0);
        }
        ::close(go[0]);
        ::close(go[1]);  // all of them start now
        ASSERT_TRUE(wait_all_ok(pids));
        const auto [most, entries] = most_at_once(test_support::read_file(tmp / "log").value_or(""));
        overlapping += most > 1;
        empty += entries == 0;
    }
    EXPECT_EQ(overlapping, 0) << "rounds with two holders at once, of " << rounds;
    EXPECT_EQ(empty, 0) << "rounds in which nobody took the abandoned lock";
}

// --ending-worker DIR: ends, as on a signal, while a step under the lock is in flight. Exit codes
// above 2 name the rule that broke.
int ending_worker(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::filesystem::path dir = argv[2];
    auto lock = acquire_device_lock(dir, 1s);
    if (!lock) return 3;
    // Shared between the threads, so both are atomic: `stepping` tells the main thread that the
    // step is in flight, `step_wrote` that its late write ran.
    std::atomic<bool> stepping{false}, step_wrote{false};
    std::thread step([&] {
        const LockStep in_flight;
        stepping = in_flight.begun();
        std::this_thread::sleep_for(400ms);
        // Begun before the ending: its write still runs.
        (void)lock->write_while_held([&] { step_wrote = true; });
    });
    while (!stepping) std::this_thread::sleep_for(1ms);
    const auto start = Clock::now();
    std::thread ending(release_device_locks_for_exit);
    std::this_thread::sleep_for(100ms);
    // Asked for after the ending began: it does not start, and does not wait either.
    bool wrote = false;
    const auto asked = Clock::now();
    if (lock->write_while_held([&] { wrote = true; }) || wrote) return 4;
    if (elapsed_since(asked) > 50ms) return 5;
    // The refusal covers the whole process, not just the lock already held: a different directory
    // is turned down too.
    if (acquire_device_lock(dir / "other", 0s).has_value()) return 6;
    if (LockStep().begun()) return 7;
    ending.join();
    step.join();
    if (!step_wrote) return 8;
    // The step sleeps 400 ms and began just before `start`, so an ending that waits takes nearly
    // that long; 300 leaves room for scheduling.
    if (elapsed_since(start) < 300ms) return 9;  // the ending waited for the step
    // `lock` is still in scope here, so the file can only have been removed by the ending, not by
    // the guard's destructor.
    if (std::filesystem::exists(dir / "device.lock")) return 10;
    return 0;
}

TEST(Lock, EndingLetsTheStepInFlightFinishAndStartsNothingNew) {
    TempDir tmp;
    // The ending refuses locks for the entire process, so it is played out in a child and leaves
    // the test process able to lock.
    const pid_t pid = spawn_worker({(tmp / "signin").string()}, "--ending-worker");
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Two threads of one process renew and judge the same lock at once: flock alone would let both in.
TEST(Lock, ThreadsOfOneProcessTakeTurns) {
    TempDir tmp;
    std::atomic<int> inside{0}, most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                auto lock = acquire_device_lock(tmp.path(), 20s);
                ASSERT_TRUE(lock.has_value());
                // `inside` goes up only once the lock is held and comes down before it is
                // released. Lowered after the release, it could still count the old holder when
                // the next one enters and report 2 without any real overlap.
                most = std::max(most.load(), ++inside);
                std::this_thread::sleep_for(2ms);
                EXPECT_TRUE(lock->refresh());
                --inside;
                lock->release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(tmp / "device.lock"));
}
