// Worker pool (one thread per CPU) for asynchronous commands and a blocking pool for jobs
// that wait on locks, disks or the network.
#pragma once
#include <functional>
#include <future>
#include <memory>

namespace fw {

// Run task on the worker pool; not awaited.
void spawn(std::function<void()> task);

namespace detail {
void spawn_blocking_raw(std::function<void()> job);
}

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

}  // namespace fw
