#include "media.hpp"

#include <memory>

#include <webkit2/webkit2.h>

#include "weburl/url.hpp"

namespace kelto {

namespace {

using StartHost = std::optional<std::string>;

gboolean answer_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    bool allow = false;
    try {
        if (page_on_start_host(webkit_web_view_get_uri(view), *static_cast<const StartHost*>(data))) {
            const GType type = G_OBJECT_TYPE(request);
            allow = g_type_is_a(type, webkit_geolocation_permission_request_get_type()) ||
                    g_type_is_a(type, webkit_user_media_permission_request_get_type());
        }
    } catch (...) {
        allow = false;
    }
    if (allow)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

void free_start_host(gpointer data, GClosure*) { std::unique_ptr<StartHost> owned(static_cast<StartHost*>(data)); }

}  // namespace

bool page_on_start_host(const char* address, const std::optional<std::string>& start_host) {
    if (address == nullptr || !start_host) return false;
    const auto url = weburl::url_parse(address);
    if (!url) return false;
    return url->has_host() && url->hostname() == *start_host;
}

void enable_media_capture(WebKitWebView* view, bool mock_devices) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (settings == nullptr) return;
    webkit_settings_set_enable_webrtc(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    if (mock_devices) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
}

fw::NativeWebviewFn bind_permission_requests(std::optional<std::string> start_host) {
    return [start_host = std::move(start_host)](WebKitWebView* view) {
        auto data = std::make_unique<StartHost>(start_host);
        g_signal_connect_data(view, "permission-request", G_CALLBACK(answer_permission_request), data.release(),
                              free_start_host, GConnectFlags(0));
    };
}

}  // namespace kelto
