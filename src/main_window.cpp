#include "main_window.hpp"

#include "base/fatal.hpp"
#include "commands/update.hpp"
#include "locale.hpp"
#include "media.hpp"
#include "page_script.hpp"
#include "shared_signin/dir.hpp"
#include "shared_signin/handoff.hpp"
#include "shared_signin/log.hpp"
#include "signin/watch.hpp"
#include "weburl/url.hpp"

namespace kelto {

namespace {

bool begins_with_http(std::string_view address) { return address.starts_with("http"); }

fw::WindowOptions main_window_options(const std::string& title, const std::string& window_address,
                                      const std::string& start_address) {
    fw::WindowOptions options;
    options.label = std::string(MAIN_WINDOW_LABEL);
    if (begins_with_http(window_address)) {
        const auto url = weburl::url_parse(window_address);
        if (!url) base::fatal("invalid start address");
        options.source = fw::WindowOptions::Source::Remote;
        options.url = url->href();
    } else {
        options.source = fw::WindowOptions::Source::Asset;
        options.url = "index.html";
    }
    options.title = title;
    options.width = 1280;
    options.height = 800;
    options.min_size = std::pair{480.0, 360.0};
    options.drag_drop = false;
    options.init_script = boot_script(start_address, boot_language());
    return options;
}

}  // namespace

fw::Result<void> setup_app(fw::App& app, const std::string& title, const std::string& start_address,
                           const ShellOptions& options) {
    app.manage(UpdateSlot{});
    app.manage(UpdateTrust{options.update_trusted_key});

    // A stored shared sign-in turns the first address into a one-time ticket hand-off.
    std::string window_address = start_address;
    if (shared_signin::shared_signin_enabled())
        window_address = shared_signin::signin_handoff(start_address);
    else
        shared_signin::log_signin_line("start: off");

    const auto window = app.create_window(main_window_options(title, window_address, start_address));
    if (!window) return fw::fail(window.error());

    (void)window->with_native(
        [mock = options.mock_capture_devices](WebKitWebView* view) { enable_media_capture(view, mock); });
    if (begins_with_http(start_address)) {
        std::optional<std::string> start_host;
        if (const auto url = weburl::url_parse(start_address); url && url->has_host()) start_host = url->hostname();
        (void)window->with_native(bind_permission_requests(std::move(start_host)));
    }
    if (shared_signin::shared_signin_enabled()) start_signin_watch(*window, start_address);
    return {};
}

}  // namespace kelto
