#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "framework/main_thread.hpp"

namespace {

using namespace std::chrono_literals;

struct LoopUnref {
    void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};

// A bare GLib loop on the default context stands in for the GUI loop.
class MainQueue : public ::testing::Test {
protected:
    void SetUp() override {
        fw::detail::open_main_queue();
        loop_.reset(g_main_loop_new(nullptr, FALSE));
    }
    void TearDown() override { fw::detail::close_main_queue(); }

    // Runs the loop while work runs on another thread, then stops it.
    template <class F>
    void run_beside(F work) {
        std::thread worker([&] {
            work();
            fw::send_to_main_thread([this] { g_main_loop_quit(loop_.get()); });
        });
        g_main_loop_run(loop_.get());
        worker.join();
    }

    std::unique_ptr<GMainLoop, LoopUnref> loop_;
};

TEST_F(MainQueue, OnMainThreadOnlyHere) {
    EXPECT_TRUE(fw::on_main_thread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = fw::on_main_thread(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST_F(MainQueue, RunsInlineOnTheMainThread) {
    // No loop is running: only an inline call can answer.
    auto r = fw::run_on_main_thread([]() -> base::Result<int> { return 7; });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 7);
}

TEST_F(MainQueue, WorkerWaitsForTheMainThreadsAnswer) {
    base::Result<bool> answer = base::fail("not run");
    run_beside([&] { answer = fw::run_on_main_thread([]() -> base::Result<bool> { return fw::on_main_thread(); }); });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(*answer);
}

TEST_F(MainQueue, KeepsOrderAcrossSenders) {
    std::vector<int> seen;
    run_beside([&] {
        for (int i = 0; i < 500; ++i) ASSERT_TRUE(fw::send_to_main_thread([&seen, i] { seen.push_back(i); }));
    });
    ASSERT_EQ(seen.size(), 500u);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(MainQueue, AThrowingTaskDoesNotStopTheQueue) {
    bool later = false;
    run_beside([&] {
        fw::send_to_main_thread([] { throw std::runtime_error("bad task"); });
        fw::send_to_main_thread([&] { later = true; });
    });
    EXPECT_TRUE(later);
}

TEST_F(MainQueue, ClosedQueueRefusesAndReleasesWaiters) {
    std::atomic<bool> sending{false};
    base::Result<int> waited = 0;
    std::thread worker([&] {
        sending = true;
        waited = fw::run_on_main_thread([]() -> base::Result<int> { return 1; });
    });
    while (!sending) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    fw::detail::close_main_queue();  // the loop never ran: the waiter must not hang
    worker.join();
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), "the event loop is gone");
    EXPECT_FALSE(fw::send_to_main_thread([] {}));
}

}  // namespace
