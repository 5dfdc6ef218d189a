#include "signin/watch.hpp"

#include <system_error>
#include <thread>

#include "base/fatal.hpp"
#include "shared_signin/dir.hpp"
#include "shared_signin/handoff.hpp"
#include "shared_signin/log.hpp"
#include "shared_signin/marker.hpp"
#include "weburl/url.hpp"

namespace kelto {

namespace ss = shared_signin;

bool check_signed_out_elsewhere(const fw::Window& window, std::string_view wall_address) {
    const int64_t stamp = ss::read_signed_out_at(ss::signin_dir());
    // One atomic step: of a watcher step and a focus check meeting the same stamp, one acts.
    if (ss::raise_stamp(ss::last_seen_signout(), stamp)) {
        ss::log_signin_line("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
        (void)window.clear_browsing_data();
        if (const auto wall = weburl::url_parse(wall_address)) return window.navigate(wall->href()).has_value();
    }
    return window.url().has_value();
}

void watch_shared_signin(const WatchTarget& target) {
    do {
        std::this_thread::sleep_for(WATCH_INTERVAL);
    } while (check_signed_out_elsewhere(target.window, target.wall_address));
}

void watch_window_focus(const WatchTarget& target, const fw::WindowEvent& event) {
    if (event.kind == fw::WindowEventKind::Focused && event.focused)
        (void)check_signed_out_elsewhere(target.window, target.wall_address);
}

void start_signin_watch(const fw::Window& window, const std::string& wall_address) {
    (void)window.on_event([target = WatchTarget{window, wall_address}](const fw::WindowEvent& event) {
        watch_window_focus(target, event);
    });
    try {
        std::thread(watch_shared_signin, WatchTarget{window, wall_address}).detach();
    } catch (const std::system_error& e) {
        base::fatal(std::string("unable to start the sign-in watcher thread: ") + e.what());
    }
}

}  // namespace kelto
