// What the framework keeps per application. Internal: GTK types stay out of the public headers.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "framework/app.hpp"
#include "framework/executor.hpp"
#include "gobject_ptr.hpp"

namespace fw {

struct GMainLoopUnref {
    void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};

// One window with its web view. The GTK pointers and the handlers are touched on the main
// thread only; the table entry itself is shared so handles can check for existence anywhere.
struct WindowEntry {
    std::string label;
    GtkWindow* window = nullptr;  // null until built and after destruction
    WebKitWebView* webview = nullptr;
    std::vector<WindowEventHandler> handlers;
    GdkRectangle geometry{0, 0, 0, 0};
    bool geometry_known = false;
    bool drop_requested = false;                        // a file drop is waiting for its data
    std::optional<std::pair<int, int>> requested_size;  // asked for, not yet configured
    std::pair<int, int> min_size{0, 0};                 // the toolkit never goes below it
    std::optional<bool> show_on_load;                   // shown at its first load; the value: focus it too
};

struct NativeListener {
    uint64_t id;
    std::function<void(const Json&)> handler;
};
struct PageListener {
    uint64_t id;
    std::string event;
};

struct AppCore {
    AppContext context;
    InvokeHandler invoke;
    SetupHook setup;
    std::string invoke_key;
    WorkerPool workers{WorkerPool::per_cpu()};  // runs the asynchronous commands
    std::vector<std::string> page_scripts;      // filled in for this run
    GObjectPtr<WebKitWebContext> web_context;
    std::unique_ptr<GMainLoop, GMainLoopUnref> loop;
    std::atomic<int> exit_code{0};
    std::atomic<bool> running{false};

    std::mutex state_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> state;

    mutable std::mutex windows_mutex;
    std::map<std::string, std::shared_ptr<WindowEntry>, std::less<>> windows;

    // The access tables are read behind one lock.
    std::mutex access_mutex;

    std::mutex events_mutex;
    std::atomic<uint64_t> next_listener_id{1};
    std::map<std::string, std::vector<NativeListener>, std::less<>> native_listeners;  // by event
    std::map<std::string, std::vector<PageListener>, std::less<>> page_listeners;      // by window label

    std::shared_ptr<WindowEntry> find_window(std::string_view label) const {
        std::lock_guard lock(windows_mutex);
        auto it = windows.find(label);
        return it == windows.end() ? nullptr : it->second;
    }
};

}  // namespace fw
