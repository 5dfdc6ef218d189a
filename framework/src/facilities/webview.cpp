/*
 * Answers the web view commands: the geometry queries find their window through target_window and
 * read the widget, while the list comes from the application's windows. The table at the end joins
 * each name to its function and default flag, and the facility object exposes that table to the
 * registry.
 */
#include "core.hpp"
#include "facilities/facility.hpp"
#include "facilities/target.hpp"

namespace fw::facilities {

namespace {

// One web view per window: it shares the window's label.
base::Result<Json> webview_geometry(const InvokeRequest& request, bool position) {
    auto entry = target_window(request);
    if (!entry) return base::fail(entry.error());
    GtkAllocation a;
    // GTK allocates in logical pixels, so the values are multiplied by the widget's scale factor:
    // 800 by 600 at scale 2 is reported as 1600 by 1200.
    gtk_widget_get_allocation(GTK_WIDGET((*entry)->webview), &a);
    int s = gtk_widget_get_scale_factor(GTK_WIDGET((*entry)->webview));
    if (position) return Json{{"x", a.x * s}, {"y", a.y * s}};
    return Json{{"width", a.width * s}, {"height", a.height * s}};
}

// Takes no target: it lists every window of the application, whoever calls.
base::Result<Json> get_all_webviews(const InvokeRequest& request) {
    Json list = Json::array();
    for (auto& w : request.app.windows()) list.push_back({{"label", w.label()}, {"windowLabel", w.label()}});
    return list;
}

base::Result<Json> webview_position(const InvokeRequest& request) { return webview_geometry(request, true); }
base::Result<Json> webview_size(const InvokeRequest& request) { return webview_geometry(request, false); }
// Developer tools are off in this framework.
base::Result<Json> internal_toggle_devtools(const InvokeRequest&) { return nullptr; }

// An entry with a null body still puts its name in the manifest, but dispatch does not run it.
constexpr Command COMMANDS[] = {
    {"get_all_webviews", true, get_all_webviews},
    {"webview_position", true, webview_position},
    {"webview_size", true, webview_size},
    {"internal_toggle_devtools", true, internal_toggle_devtools},
    // Not offered: web views and their windows are the application's to make and change.
    {"clear_all_browsing_data", false, nullptr},
    {"create_webview", false, nullptr},
    {"create_webview_window", false, nullptr},
    {"print", false, nullptr},
    {"reload", false, nullptr},
    {"go_back", false, nullptr},
    {"go_forward", false, nullptr},
    {"set_webview_focus", false, nullptr},
    {"set_webview_position", false, nullptr},
    {"set_webview_size", false, nullptr},
    {"set_webview_zoom", false, nullptr},
    {"webview_close", false, nullptr},
    {"webview_hide", false, nullptr},
    {"webview_show", false, nullptr},
};

}  // namespace

constexpr Facility WEBVIEW{"webview", COMMANDS};

}  // namespace fw::facilities
