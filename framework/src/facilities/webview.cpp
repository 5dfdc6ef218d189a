#include "core.hpp"
#include "facilities/registry.hpp"
#include "facilities/target.hpp"

namespace fw::facilities {

namespace {

// One web view per window: it shares the window's label.
Result<Json> webview_geometry(const InvokeRequest& request, bool position) {
    auto entry = target_window(request);
    if (!entry) return fail(entry.error());
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET((*entry)->webview), &a);
    int s = gtk_widget_get_scale_factor(GTK_WIDGET((*entry)->webview));
    if (position) return Json{{"x", a.x * s}, {"y", a.y * s}};
    return Json{{"width", a.width * s}, {"height", a.height * s}};
}

}  // namespace

bool handle_webview(std::string_view command, InvokeRequest& request) {
    if (command == "get_all_webviews")
        return answer(request, [&]() -> Result<Json> {
            Json list = Json::array();
            for (auto& w : request.app.windows()) list.push_back({{"label", w.label()}, {"windowLabel", w.label()}});
            return list;
        });
    if (command == "webview_position") return answer(request, [&] { return webview_geometry(request, true); });
    if (command == "webview_size") return answer(request, [&] { return webview_geometry(request, false); });
    // Developer tools are off in this framework.
    if (command == "internal_toggle_devtools") return answer(request, []() -> Result<Json> { return nullptr; });
    return false;
}

}  // namespace fw::facilities
