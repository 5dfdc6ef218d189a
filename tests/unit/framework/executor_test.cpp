#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "framework/executor.hpp"

namespace {

using namespace std::chrono_literals;

// Counts arrivals; every arrival waits until `needed` have arrived or the time is up.
class Gate {
public:
    explicit Gate(int needed) : needed_(needed) {}
    bool arrive_and_wait() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        cv_.notify_all();
        return cv_.wait_for(lock, 5s, [this] { return arrived_ >= needed_; });
    }
    bool wait_done(int count) {
        std::unique_lock lock(mutex_);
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
    int cpus = int(std::max(1u, std::thread::hardware_concurrency()));
    auto gate = std::make_shared<Gate>(cpus);
    std::atomic<int> met{0};
    for (int i = 0; i < cpus; ++i)
        fw::spawn([gate, &met] {
            if (gate->arrive_and_wait()) ++met;
            gate->done();
        });
    ASSERT_TRUE(gate->wait_done(cpus));
    EXPECT_EQ(met, cpus);
}

TEST(Executor, WorkerPoolSurvivesAThrowingTask) {
    fw::spawn([] { throw std::runtime_error("task failure"); });
    std::promise<int> p;
    fw::spawn([&] { p.set_value(5); });
    EXPECT_EQ(p.get_future().get(), 5);
}

TEST(Executor, BlockingPoolGrowsPastTheCpuCount) {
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
    EXPECT_THROW(failing.get(), std::runtime_error);
}

}  // namespace
