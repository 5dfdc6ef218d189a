/*
 * Checks the worker pool and the blocking pool through what can run at the same time, not through
 * their internals. Most tests make tasks wait for each other or for a promise, so a pool with too
 * few threads, or a hand-over that blocks, ends in a timed-out wait and a failed check. Gate is
 * the shared meeting point: tasks arrive, wait for the others and then report that they are done.
 * The waits on it are bounded.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "framework/executor.hpp"

namespace {

using namespace std::chrono_literals;

// Counts arrivals; every arrival waits until `needed` have arrived or the time is up.
class Gate {
public:
    // With 0 nobody is held back, and the gate serves only to count done() calls.
    explicit Gate(int needed) : needed_(needed) {}
    bool arrive_and_wait() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        cv_.notify_all();
        // Returns whether enough arrived, so false means that the 5 seconds ran out.
        return cv_.wait_for(lock, 5s, [this] { return arrived_ >= needed_; });
    }
    bool wait_done(int count) {
        std::unique_lock lock(mutex_);
        // Longer than the wait for arrivals, so tasks that timed out there can still report and
        // the test fails on its count.
        return cv_.wait_for(lock, 10s, [&] { return done_ >= count; });
    }
    void done() {
        std::lock_guard lock(mutex_);
        ++done_;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int needed_, arrived_ = 0, done_ = 0;
};

TEST(Executor, WorkerPoolRunsOneTaskPerCpuAtOnce) {
    // hardware_concurrency() may return 0 when the number is unknown.
    int cpus = int(std::max(1u, std::thread::hardware_concurrency()));
    // Shared ownership, because the last task can still be inside done() when the test has already
    // been woken.
    auto gate = std::make_shared<Gate>(cpus);
    std::atomic<int> met{0};
    for (int i = 0; i < cpus; ++i)
        fw::spawn([gate, &met] {
            // Counts only tasks that met all the others; tasks run one after another would time
            // out and leave this too low.
            if (gate->arrive_and_wait()) ++met;
            gate->done();
        });
    ASSERT_TRUE(gate->wait_done(cpus));
    EXPECT_EQ(met, cpus);
}

TEST(Executor, WorkerPoolSurvivesAThrowingTask) {
    // The exception must stay inside the pool: one that escaped a thread would end the process,
    // and the next task would not run.
    fw::spawn([] { throw std::runtime_error("task failure"); });
    std::promise<int> p;
    fw::spawn([&] { p.set_value(5); });
    EXPECT_EQ(p.get_future().get(), 5);
}

TEST(Executor, BlockingPoolGrowsPastTheCpuCount) {
    // With 8 CPUs this is 32 jobs, and none passes the gate until all 32 are running at once.
    const int jobs = int(std::max(1u, std::thread::hardware_concurrency())) + 24;
    auto gate = std::make_shared<Gate>(jobs);
    std::vector<std::future<bool>> results;
    for (int i = 0; i < jobs; ++i)
        results.push_back(fw::spawn_blocking<bool>([gate] { return gate->arrive_and_wait(); }));
    for (auto& r : results) EXPECT_TRUE(r.get());
}

TEST(Executor, BlockingJobValueAndException) {
    EXPECT_EQ(fw::spawn_blocking<int>([] { return 41 + 1; }).get(), 42);
    auto failing = fw::spawn_blocking<int>([]() -> int { throw std::runtime_error("job failed"); });
    // The exception is kept in the future and thrown again by get().
    EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(Executor, BlockingJobHandsItsValueOn) {
    std::promise<std::optional<int>> value, failed;
    fw::spawn_blocking_then<int>([] { return 41 + 1; }, [&](std::optional<int> v) { value.set_value(v); });
    // There is no future to carry the exception here, so the continuation gets an empty optional
    // instead.
    fw::spawn_blocking_then<int>([]() -> int { throw std::runtime_error("job failed"); },
                                 [&](std::optional<int> v) { failed.set_value(v); });
    EXPECT_EQ(value.get_future().get(), 42);
    EXPECT_EQ(failed.get_future().get(), std::nullopt);
}

TEST(Executor, TaskThatHandsOffToABlockingJobFreesItsWorker) {
    // A pool with a single thread, so the second task can run only if the first has left it.
    fw::WorkerPool one(1);
    std::promise<void> release, second_ran;
    std::promise<std::optional<int>> answer;
    auto released = release.get_future().share();
    one.spawn([&answer, released] {
        fw::spawn_blocking_then<int>(
            [released] { return released.wait_for(10s) == std::future_status::ready ? 7 : -1; },
            [&answer](std::optional<int> v) { answer.set_value(v); });
    });
    one.spawn([&] { second_ran.set_value(); });
    // Checked before the release: the blocking job is still waiting, so the first task's answer
    // cannot have come yet.
    EXPECT_EQ(second_ran.get_future().wait_for(5s), std::future_status::ready);
    release.set_value();
    EXPECT_EQ(answer.get_future().get(), 7);
}

TEST(Executor, FullBlockingPoolQueuesWithoutWaiting) {
    // Far more jobs than the pool has threads, each waiting until all were handed over: a
    // hand-over that waited for a free thread would time the first ones out.
    constexpr int JOBS = 200;
    std::promise<void> all_in;
    auto handed = all_in.get_future().share();
    auto gate = std::make_shared<Gate>(0);
    auto released = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < JOBS; ++i)
        fw::spawn_blocking_then<bool>([handed] { return handed.wait_for(5s) == std::future_status::ready; },
                                      [gate, released](std::optional<bool> v) {
                                          if (v && *v) ++*released;
                                          gate->done();
                                      });
    // Set only after the loop has handed over every job, which is what each job waits for.
    all_in.set_value();
    ASSERT_TRUE(gate->wait_done(JOBS));
    EXPECT_EQ(*released, JOBS);
}

}  // namespace
