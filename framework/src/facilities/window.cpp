// Window queries, answered on the main thread in physical pixels.
#include "core.hpp"
#include "facilities/registry.hpp"
#include "facilities/target.hpp"

namespace fw::facilities {

namespace {

Json point(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }
Json size(int w, int h, int scale) { return {{"width", w * scale}, {"height", h * scale}}; }

Json monitor_json(GdkMonitor* monitor) {
    if (!monitor) return nullptr;
    int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle g, wa;
    gdk_monitor_get_geometry(monitor, &g);
    gdk_monitor_get_workarea(monitor, &wa);
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model ? Json(model) : Json(nullptr)},
            {"size", size(g.width, g.height, scale)},
            {"position", point(g.x, g.y, scale)},
            {"scaleFactor", scale},
            {"workArea", {{"position", point(wa.x, wa.y, scale)}, {"size", size(wa.width, wa.height, scale)}}}};
}

GdkDisplay* display_of(const WindowEntry& e) { return gtk_widget_get_display(GTK_WIDGET(e.window)); }

GdkMonitor* current_monitor(const WindowEntry& e) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(e.window));
    GdkDisplay* display = display_of(e);
    return native ? gdk_display_get_monitor_at_window(display, native) : gdk_display_get_primary_monitor(display);
}

GdkWindowState state_of(const WindowEntry& e) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(e.window));
    return native ? gdk_window_get_state(native) : GdkWindowState(0);
}

int scale_of(const WindowEntry& e) { return gtk_widget_get_scale_factor(GTK_WIDGET(e.window)); }

GdkRectangle frame_of(const WindowEntry& e) {
    GdkRectangle r{0, 0, 0, 0};
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(e.window)))
        gdk_window_get_frame_extents(native, &r);
    else
        gtk_window_get_size(e.window, &r.width, &r.height);
    return r;
}

Json inner_position(const WindowEntry& e) {
    int x = 0, y = 0;
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(e.window)))
        gdk_window_get_origin(native, &x, &y);
    else
        gtk_window_get_position(e.window, &x, &y);
    return point(x, y, scale_of(e));
}

Json inner_size(const WindowEntry& e) {
    int w, h;
    gtk_window_get_size(e.window, &w, &h);
    return size(w, h, scale_of(e));
}

Json available_monitors(const WindowEntry& e) {
    Json list = Json::array();
    GdkDisplay* display = display_of(e);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return list;
}

Result<Json> monitor_from_point(const InvokeRequest& request, const WindowEntry& e) {
    auto x = command_arg<double>(request, "x");
    if (!x) return fail(x.error());
    auto y = command_arg<double>(request, "y");
    if (!y) return fail(y.error());
    GdkDisplay* display = display_of(e);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        int s = gdk_monitor_get_scale_factor(m);
        GdkRectangle g;
        gdk_monitor_get_geometry(m, &g);
        if (*x >= g.x * s && *x < (g.x + g.width) * s && *y >= g.y * s && *y < (g.y + g.height) * s)
            return monitor_json(m);
    }
    return nullptr;
}

Json cursor_position(const WindowEntry& e) {
    GdkSeat* seat = gdk_display_get_default_seat(display_of(e));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return point(x, y, scale_of(e));
}

Json theme() {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    if (settings)
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    GCharPtr owned(name);
    bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
    return dark ? "dark" : "light";
}

void toggle_maximize(const WindowEntry& e) {
    if (!gtk_window_get_resizable(e.window)) return;
    if (gtk_window_is_maximized(e.window))
        gtk_window_unmaximize(e.window);
    else
        gtk_window_maximize(e.window);
}

using Query = Json (*)(const WindowEntry&);

constexpr std::pair<std::string_view, Query> QUERIES[] = {
    {"scale_factor", [](const WindowEntry& e) -> Json { return scale_of(e); }},
    {"inner_position", inner_position},
    {"outer_position",
     [](const WindowEntry& e) -> Json {
         auto r = frame_of(e);
         return point(r.x, r.y, scale_of(e));
     }},
    {"inner_size", inner_size},
    {"outer_size",
     [](const WindowEntry& e) -> Json {
         auto r = frame_of(e);
         return size(r.width, r.height, scale_of(e));
     }},
    {"is_fullscreen", [](const WindowEntry& e) -> Json { return (state_of(e) & GDK_WINDOW_STATE_FULLSCREEN) != 0; }},
    {"is_minimized", [](const WindowEntry& e) -> Json { return (state_of(e) & GDK_WINDOW_STATE_ICONIFIED) != 0; }},
    {"is_maximized", [](const WindowEntry& e) -> Json { return bool(gtk_window_is_maximized(e.window)); }},
    {"is_focused", [](const WindowEntry& e) -> Json { return bool(gtk_window_is_active(e.window)); }},
    {"is_decorated", [](const WindowEntry& e) -> Json { return bool(gtk_window_get_decorated(e.window)); }},
    {"is_resizable", [](const WindowEntry& e) -> Json { return bool(gtk_window_get_resizable(e.window)); }},
    {"is_maximizable", [](const WindowEntry& e) -> Json { return bool(gtk_window_get_resizable(e.window)); }},
    {"is_minimizable", [](const WindowEntry&) -> Json { return true; }},
    {"is_closable", [](const WindowEntry& e) -> Json { return bool(gtk_window_get_deletable(e.window)); }},
    {"is_visible", [](const WindowEntry& e) -> Json { return bool(gtk_widget_get_visible(GTK_WIDGET(e.window))); }},
    {"is_enabled", [](const WindowEntry& e) -> Json { return bool(gtk_widget_get_sensitive(GTK_WIDGET(e.window))); }},
    {"title",
     [](const WindowEntry& e) -> Json {
         const char* t = gtk_window_get_title(e.window);
         return t ? t : "";
     }},
    {"current_monitor", [](const WindowEntry& e) -> Json { return monitor_json(current_monitor(e)); }},
    {"primary_monitor",
     [](const WindowEntry& e) -> Json { return monitor_json(gdk_display_get_primary_monitor(display_of(e))); }},
    {"available_monitors", available_monitors},
    {"cursor_position", cursor_position},
    {"theme", [](const WindowEntry&) -> Json { return theme(); }},
    {"is_always_on_top", [](const WindowEntry& e) -> Json { return (state_of(e) & GDK_WINDOW_STATE_ABOVE) != 0; }},
    // Mobile and tablet notions: a desktop window has neither.
    {"activity_name", [](const WindowEntry&) -> Json { return nullptr; }},
    {"scene_identifier", [](const WindowEntry&) -> Json { return nullptr; }},
    {"internal_toggle_maximize",
     [](const WindowEntry& e) -> Json {
         toggle_maximize(e);
         return nullptr;
     }},
};

}  // namespace

bool handle_window(std::string_view command, InvokeRequest& request) {
    if (command == "get_all_windows")
        return answer(request, [&]() -> Result<Json> {
            Json labels = Json::array();
            for (auto& w : request.app.windows()) labels.push_back(w.label());
            return labels;
        });
    if (command == "monitor_from_point")
        return answer(request, [&]() -> Result<Json> {
            auto entry = target_window(request);
            if (!entry) return fail(entry.error());
            return monitor_from_point(request, **entry);
        });
    for (const auto& entry : QUERIES)
        if (entry.first == command)
            return answer(request, [&request, query = entry.second]() -> Result<Json> {
                auto window = target_window(request);
                if (!window) return fail(window.error());
                return query(**window);
            });
    return false;
}

}  // namespace fw::facilities
