// Worker pool (one thread per CPU) for asynchronous commands and a blocking pool for jobs
// that wait on locks, disks or the network.
#pragma once
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace fw {

namespace detail {
struct Pool;
}

// Worker threads for asynchronous tasks: a thread starts when a task finds none idle, up to
// the limit, and stays for the process.
class WorkerPool {
public:
    explicit WorkerPool(size_t threads);  // at least one
    static size_t per_cpu();
    void spawn(std::function<void()> task) const;

private:
    std::shared_ptr<detail::Pool> pool_;
};

// Run task on the process's default worker pool (one thread per CPU); not awaited.
void spawn(std::function<void()> task);

namespace detail {
void spawn_blocking_raw(std::function<void()> job);
// Runs job on the blocking pool, then finish on the same thread; finish runs also when the job
// threw, and when the job is dropped unrun (then on the thread that dropped it).
void spawn_blocking_then_raw(std::function<void()> job, std::function<void()> finish);
}  // namespace detail

// Run job on the blocking pool. The future is the join: it throws std::future_error
// (broken promise) when the job could not run to its end.
template <class T>
std::future<T> spawn_blocking(std::function<T()> job) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    detail::spawn_blocking_raw([promise, job = std::move(job)]() mutable {
        try {
            promise->set_value(job());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

// Run job on the blocking pool and hand its value to done on the job's thread, so that nothing
// waits for it. done gets none when the job could not run to its end (it threw, or no pool
// thread could be started).
template <class T>
void spawn_blocking_then(std::function<T()> job, std::function<void(std::optional<T>)> done) {
    auto value = std::make_shared<std::optional<T>>();
    detail::spawn_blocking_then_raw([value, job = std::move(job)] { value->emplace(job()); },
                                    [value, done = std::move(done)] { done(std::move(*value)); });
}

}  // namespace fw
