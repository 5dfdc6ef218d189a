#include "framework/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "guard.hpp"

namespace fw {

namespace {

// One queue drained by one idle source at a time: ordered, and a burst of sends costs one
// wake-up of the loop.
struct MainQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool open = false;
    bool scheduled = false;
};

MainQueue& queue() {
    static MainQueue q;
    return q;
}

std::atomic<std::thread::id> main_id{};

gboolean drain(gpointer) {
    auto& q = queue();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(q.mutex);
        batch.swap(q.tasks);
    }
    for (auto& task : batch) run_guarded("main-thread task", task);
    batch.clear();
    std::lock_guard lock(q.mutex);
    if (q.tasks.empty() || !q.open) {
        q.scheduled = false;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

bool on_main_thread() { return main_id.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

bool send_to_main_thread(std::function<void()> fn) {
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    if (!q.open) return false;
    q.tasks.push_back(std::move(fn));
    if (!q.scheduled) {
        q.scheduled = true;
        // Attaching to the default context wakes its loop.
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, drain, nullptr, nullptr);
        g_source_attach(source, nullptr);
        g_source_unref(source);
    }
    return true;
}

namespace detail {

void open_main_queue() {
    main_id.store(std::this_thread::get_id());
    std::lock_guard lock(queue().mutex);
    queue().open = true;
}

void close_main_queue() {
    std::deque<std::function<void()>> dropped;
    {
        auto& q = queue();
        std::lock_guard lock(q.mutex);
        q.open = false;
        dropped.swap(q.tasks);
    }
    // Destroyed outside the lock: a waiter's promise breaks and it answers "the event loop is gone".
}

}  // namespace detail

}  // namespace fw
