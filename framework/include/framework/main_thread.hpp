// The main-thread queue: every GTK and WebKit call happens on the thread that runs the loop.
#pragma once
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "base/result.hpp"

namespace fw {

// True on the thread that runs (or will run) the GUI loop.
bool on_main_thread();

// Queue fn to the main loop and wake it. Returns false when the loop is gone.
bool send_to_main_thread(std::function<void()> fn);

// Run fn on the main thread and wait for its answer; runs inline when already there, so it
// can never deadlock. fn returns base::Result<T>; a request that cannot be delivered fails.
template <class F>
auto run_on_main_thread(F&& fn) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (on_main_thread()) return fn();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    // The queued task holds the only reference, so a task dropped unrun breaks the promise.
    if (!send_to_main_thread(
            [promise = std::move(promise), fn = std::forward<F>(fn)]() mutable { promise->set_value(fn()); }))
        return base::fail("the event loop is gone");
    try {
        return future.get();
    } catch (const std::future_error&) {
        // Dropped unrun because the loop ended first.
        return base::fail("the event loop is gone");
    }
}

namespace detail {
// Makes the calling thread the main thread and opens the queue on the default main context.
// AppBuilder::build does this; tests that run a bare GLib loop call it themselves.
void open_main_queue();
// Closes the queue: later sends answer false and queued work is dropped unrun.
void close_main_queue();
}  // namespace detail

}  // namespace fw
