#include "setup_hook.hpp"

#include <optional>

#include "base/fatal.hpp"
#include "commands/update.hpp"
#include "locale.hpp"
#include "media.hpp"
#include "page_script.hpp"
#include "shared_signin/log.hpp"
#include "shared_signin/switch.hpp"
#include "signin/watch.hpp"
#include "start_handoff.hpp"
#include "weburl/url.hpp"

namespace kelto {

namespace {

bool begins_with_http(std::string_view address) { return address.starts_with("http"); }

struct FirstAddress {
    fw::WindowOptions::Source source;
    std::string url;
};

FirstAddress first_address(std::string_view window_address) {
    if (!begins_with_http(window_address)) return {fw::WindowOptions::Source::Asset, "index.html"};
    const auto url = weburl::url_parse(window_address);
    if (!url) base::fatal("invalid start address");
    return {fw::WindowOptions::Source::Remote, url->href()};
}

// With no window address the window is built with nothing loaded, and shown only with its first load.
fw::WindowOptions main_window_options(const std::string& title, const std::optional<std::string>& window_address,
                                      const std::string& start_address) {
    fw::WindowOptions options;
    options.label = std::string(MAIN_WINDOW_LABEL);
    if (window_address) {
        auto [source, url] = first_address(*window_address);
        options.source = source;
        options.url = std::move(url);
    } else {
        options.source = fw::WindowOptions::Source::Later;
    }
    options.title = title;
    options.width = 1280;
    options.height = 800;
    options.min_size = std::pair{480.0, 360.0};
    options.drag_drop = false;
    options.init_script = boot_script(start_address, boot_language());
    return options;
}

// Main thread, once the hand-off has chosen the window address. The watch starts only now: before,
// the sign-out baseline may not be taken yet, and a check could send the window to the wall before
// its first address.
void open_first_address(const fw::App& app, const std::string& window_address, const std::string& start_address) {
    const auto window = app.get_window(MAIN_WINDOW_LABEL);
    if (!window) return;
    auto [source, url] = first_address(window_address);
    if (!window->load(source, std::move(url))) return;
    start_signin_watch(*window, start_address);
}

}  // namespace

base::Result<void> setup_app(fw::App& app, const std::string& title, const std::string& start_address,
                             const ShellOptions& options) {
    app.manage(UpdateSlot{});
    app.manage(UpdateTrust{options.update_trusted_key});

    // A stored shared sign-in turns the first address into a one-time ticket hand-off. The hand-off
    // runs while the window and its web view are built; the window loads nothing, and is shown,
    // only once it has decided.
    const bool shared = shared_signin::shared_signin_enabled();
    if (shared)
        app.manage(StartHandoff::start(start_address, [app, start_address](const std::string& window_address) {
            open_first_address(app, window_address, start_address);
        }));
    else
        shared_signin::log_signin_line("start: off");

    const auto window = app.create_window(
        main_window_options(title, shared ? std::nullopt : std::optional<std::string>(start_address), start_address));
    if (!window) return base::fail(window.error());

    (void)window->with_native(
        [mock = options.mock_capture_devices](WebKitWebView* view) { enable_media_capture(view, mock); });
    if (begins_with_http(start_address)) {
        std::optional<std::string> start_host;
        if (const auto url = weburl::url_parse(start_address); url && url->has_host()) start_host = url->hostname();
        (void)window->with_native(bind_permission_requests(std::move(start_host)));
    }
    return {};
}

}  // namespace kelto
