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
#include <utility>

#include "guard.hpp"

namespace fw {

namespace detail {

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
    std::optional<std::chrono::seconds> idle_exit;  // none: threads stay for the process

    Pool(size_t max, std::optional<std::chrono::seconds> linger) : max_threads(max), idle_exit(linger) {}

    void submit(Task task) {
        Task dropped;  // released after the lock, since dropping a job can run its completion
        std::unique_lock lock(mutex);
        tasks.push_back(std::move(task));
        if (tasks.size() <= idle) {
            wake.notify_one();
            return;
        }
        if (threads >= max_threads) return;  // a busy thread picks it up when done
        ++threads;
        try {
            std::thread([self = shared_from_this()] { self->work(); }).detach();
        } catch (const std::system_error& e) {
            --threads;
            if (threads == 0) {
                // Nothing would ever run it: drop it, so a waiter sees a broken promise (a completion
                // runs without a value).
                dropped = std::move(tasks.back());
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
            task = nullptr;  // captured state is released outside the lock
            lock.lock();
        }
    }
};

}  // namespace detail

namespace {

constexpr size_t BLOCKING_MAX = 64;
constexpr std::chrono::seconds BLOCKING_LINGER{10};

using detail::Task;

// Calls its function once: when run, or at the latest when the last holder drops it.
class Completion {
public:
    explicit Completion(Task fn) : fn_(std::move(fn)) {}
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    ~Completion() { run(); }
    void run() noexcept {
        if (Task fn = std::exchange(fn_, nullptr)) run_guarded("blocking job's completion", fn);
    }

private:
    Task fn_;
};

}  // namespace

WorkerPool::WorkerPool(size_t threads) : pool_(std::make_shared<detail::Pool>(threads ? threads : 1, std::nullopt)) {}

size_t WorkerPool::per_cpu() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

void WorkerPool::spawn(std::function<void()> task) const { pool_->submit(std::move(task)); }

void spawn(std::function<void()> task) {
    static const WorkerPool workers(WorkerPool::per_cpu());
    workers.spawn(std::move(task));
}

namespace detail {

void spawn_blocking_raw(std::function<void()> job) {
    static const std::shared_ptr<Pool> blocking = std::make_shared<Pool>(BLOCKING_MAX, BLOCKING_LINGER);
    blocking->submit(std::move(job));
}

void spawn_blocking_then_raw(std::function<void()> job, std::function<void()> finish) {
    auto completion = std::make_shared<Completion>(std::move(finish));
    spawn_blocking_raw([job = std::move(job), completion] {
        try {
            job();
        } catch (...) {  // the completion sees no value
        }
        completion->run();
    });
}

}  // namespace detail

}  // namespace fw
