// The main-thread queue: every GTK and WebKit call happens on the thread that runs the loop.
#pragma once
#include <functional>
#include <future>
#include <type_traits>

#include "framework/result.hpp"

namespace fw {

// True on the thread that runs (or will run) the GUI loop.
bool on_main_thread();

// Queue fn to the main loop and wake it. Returns false when the loop is gone.
bool send_to_main_thread(std::function<void()> fn);

// Run fn on the main thread and wait for its answer; runs inline when already there, so it
// can never deadlock. fn returns Result<T>; a request that cannot be delivered fails.
template <class F>
auto run_on_main_thread(F&& fn) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (on_main_thread()) return fn();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    if (!send_to_main_thread([promise, fn = std::forward<F>(fn)]() mutable { promise->set_value(fn()); }))
        return fail("the event loop is gone");
    return future.get();
}

}  // namespace fw
