/*
 * Checks how child processes are started, waited for and cleaned up, using small shell commands.
 * One call waits and tells whether the program succeeded; the other returns at once and must leave
 * no zombie behind. Leftovers are found by scanning /proc for processes whose parent is this one.
 * That count covers every child of the test process, so a child left by one test would disturb the
 * next.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "process.hpp"

namespace {

// Children of this process that still exist, zombies included.
int live_children() {
    int count = 0;
    DIR* proc = opendir("/proc");
    // Not zero on purpose: a failed scan then does not pass for "no children left".
    if (proc == nullptr) return -1;
    while (const dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        // Entries that are no process, or whose process ended during the scan, have no readable
        // stat and are skipped.
        if (!std::getline(stat, line)) continue;
        // The program name stands in parentheses and may itself contain spaces or ")". In "12 (a)
        // b) S 7" the last ")" is the right one; two characters on come the state S and the parent
        // 7.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == getpid()) ++count;
    }
    closedir(proc);
    return count;
}

// Polls, because a child that has ended is collected a little later, not at a fixed moment.
bool children_gone_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (live_children() != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

using kelto::Stdio;

TEST(Process, StatusOfTrueAndFalse) {
    EXPECT_EQ(kelto::process_status("/bin/true", {}), true);
    EXPECT_EQ(kelto::process_status("/bin/false", {}), false);
    EXPECT_EQ(kelto::process_status("true", {}), true);  // found on PATH
    EXPECT_EQ(kelto::process_status("sh", {"-c", "exit 3"}), false);
    // Death by a signal is a plain false, like a non-zero exit, not an error.
    EXPECT_EQ(kelto::process_status("sh", {"-c", "kill -9 $$"}), false);
    // The argument arrives whole as $1, so no shell splits it at the space or semicolon. The "sh"
    // before it fills $0.
    EXPECT_EQ(kelto::process_status("sh", {"-c", "test \"$1\" = 'a b;c'", "sh", "a b;c"}), true);
}

// A program that cannot be started is an error, not false, and the call that does not wait reports
// it too.
TEST(Process, MissingProgramFailsWithSystemText) {
    const auto status = kelto::process_status("kelto-no-such-program", {});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "No such file or directory");
    const auto spawned = kelto::process_spawn("/nonexistent/kelto", {});
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error(), "No such file or directory");
    EXPECT_TRUE(children_gone_within(std::chrono::milliseconds(2000)));
}

TEST(Process, NullStreams) {
    // Exits with 1 at the first of the three streams that is not /dev/null.
    const std::string all_null = "for fd in 0 1 2; do [ \"$(readlink /proc/$$/fd/$fd)\" = /dev/null ] || exit 1; done";
    const kelto::SpawnOptions quiet{.in = Stdio::Null, .out = Stdio::Null, .err = Stdio::Null};
    EXPECT_EQ(kelto::process_status("sh", {"-c", all_null}, quiet), true);
    EXPECT_EQ(
        kelto::process_status("sh", {"-c", "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ]"}, {.out = Stdio::Null}),
        true);
}

TEST(Process, SpawnDoesNotWaitAndLeavesNoZombie) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(kelto::process_spawn("/bin/sh", {"-c", "sleep 0.3"}));
    ASSERT_TRUE(kelto::process_spawn("/bin/true", {}));
    ASSERT_TRUE(kelto::process_spawn("/bin/false", {}));
    // Waiting for the sleeper would take at least 300 ms, so staying under 250 ms shows that
    // nothing waited.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    // Only the sleeper is sure to be there still; the two short programs may already be collected.
    EXPECT_GE(live_children(), 1);
    EXPECT_TRUE(children_gone_within(std::chrono::milliseconds(3000)));
}

}  // namespace
