#include "framework/executor.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "guard.hpp"

namespace fw {

namespace {

using Task = std::function<void()>;

// Threads are detached and own a reference to their pool, so the pool outlives static
// destruction at process exit.
struct Pool : std::enable_shared_from_this<Pool> {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    size_t threads = 0;
    size_t idle = 0;
    size_t max_threads;
    std::optional<std::chrono::seconds> idle_exit;   // none: threads stay for the process

    Pool(size_t max, std::optional<std::chrono::seconds> linger) : max_threads(max), idle_exit(linger) {}

    void submit(Task task) {
        std::unique_lock lock(mutex);
        tasks.push_back(std::move(task));
        if (tasks.size() <= idle) {
            wake.notify_one();
            return;
        }
        if (threads >= max_threads) return;   // a busy thread picks it up when done
        ++threads;
        try {
            std::thread([self = shared_from_this()] { self->work(); }).detach();
        } catch (const std::system_error& e) {
            --threads;
            if (threads == 0) {
                // Nothing would ever run it: drop it, so a waiter sees a broken promise.
                tasks.pop_back();
                std::fprintf(stderr, "cannot start a pool thread: %s\n", e.what());
            }
        }
    }

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            bool ready;
            if (idle_exit)
                ready = wake.wait_for(lock, *idle_exit, [this] { return !tasks.empty(); });
            else {
                wake.wait(lock, [this] { return !tasks.empty(); });
                ready = true;
            }
            --idle;
            if (!ready) {
                --threads;
                return;
            }
            Task task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            run_guarded("background task", task);
            task = nullptr;   // captured state is released outside the lock
            lock.lock();
        }
    }
};

std::shared_ptr<Pool> make_workers() {
    unsigned n = std::thread::hardware_concurrency();
    return std::make_shared<Pool>(n ? n : 1, std::nullopt);
}

constexpr size_t BLOCKING_MAX = 64;
constexpr std::chrono::seconds BLOCKING_LINGER{10};

}  // namespace

void spawn(std::function<void()> task) {
    static const std::shared_ptr<Pool> workers = make_workers();
    workers->submit(std::move(task));
}

namespace detail {

void spawn_blocking_raw(std::function<void()> job) {
    static const std::shared_ptr<Pool> blocking = std::make_shared<Pool>(BLOCKING_MAX, BLOCKING_LINGER);
    blocking->submit(std::move(job));
}

}  // namespace detail

}  // namespace fw
