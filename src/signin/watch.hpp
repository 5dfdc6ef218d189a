// The signed-out-elsewhere watch: when the signed-out-at marker holds a stamp newer than the
// last one this process acted on, the main window's browsing data is cleared and it is sent to
// the wall address. Checked every WATCH_INTERVAL on a thread of its own and whenever the window
// gains focus.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "framework/app.hpp"

namespace kelto {

inline constexpr std::chrono::milliseconds WATCH_INTERVAL{1500};

// The main window and the address that shows the sign-in wall (the start address, never a
// hand-off address).
struct WatchTarget {
    fw::Window window;
    std::string wall_address;
};

// Acts on a new sign-out stamp; answers whether the window still exists (keep watching).
bool check_signed_out_elsewhere(const fw::Window& window, std::string_view wall_address);

// The watcher thread's body: a check every WATCH_INTERVAL until the window is gone.
void watch_shared_signin(const WatchTarget& target);

// A window event handler: a check each time the window gains focus.
void watch_window_focus(const WatchTarget& target, const fw::WindowEvent& event);

// Registers the focus hook on window and starts the detached watcher thread, each with its own
// target. A watcher thread that cannot be started is fatal.
void start_signin_watch(const fw::Window& window, const std::string& wall_address);

}  // namespace kelto
