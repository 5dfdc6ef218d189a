// Window queries, answered on the main thread in physical pixels.
#include "core.hpp"
#include "facilities/facility.hpp"
#include "facilities/target.hpp"

namespace fw::facilities {

namespace {

// GTK and GDK hand out logical pixels; the integer scale turns them into physical ones, so (100,
// 50) at scale 2 becomes (200, 100).
Json point(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }
Json size(int w, int h, int scale) { return {{"width", w * scale}, {"height", h * scale}}; }

// A null monitor becomes JSON null, so callers can pass on a GDK lookup that found nothing without
// checking it first.
Json monitor_json(GdkMonitor* monitor) {
    if (!monitor) return nullptr;
    int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle g, wa;
    gdk_monitor_get_geometry(monitor, &g);
    // The work area is the part of the monitor left over by panels and docks, so it can be smaller
    // than the geometry.
    gdk_monitor_get_workarea(monitor, &wa);
    const char* model = gdk_monitor_get_model(monitor);
    // The model may be null, and a JSON value must not be built from a null character pointer,
    // hence the explicit choice.
    return {{"name", model ? Json(model) : Json(nullptr)},
            {"size", size(g.width, g.height, scale)},
            {"position", point(g.x, g.y, scale)},
            {"scaleFactor", scale},
            {"workArea", {{"position", point(wa.x, wa.y, scale)}, {"size", size(wa.width, wa.height, scale)}}}};
}

// Uses the display the window belongs to, so that monitor and pointer queries ask about the same
// one.
GdkDisplay* display_of(const WindowEntry& e) { return gtk_widget_get_display(GTK_WIDGET(e.window)); }

// Before the window is realized it has no GdkWindow to locate, so the primary monitor stands in.
// That can be null as well, which monitor_json handles.
GdkMonitor* current_monitor(const WindowEntry& e) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(e.window));
    GdkDisplay* display = display_of(e);
    return native ? gdk_display_get_monitor_at_window(display, native) : gdk_display_get_primary_monitor(display);
}

// An unrealized window yields no flags, so the state queries built on this answer false for it
// instead of failing.
GdkWindowState state_of(const WindowEntry& e) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(e.window));
    return native ? gdk_window_get_state(native) : GdkWindowState(0);
}

int scale_of(const WindowEntry& e) { return gtk_widget_get_scale_factor(GTK_WIDGET(e.window)); }

// With a native window the rectangle includes the window manager's frame. Without one only the
// size is known, and the position stays at 0, 0.
GdkRectangle frame_of(const WindowEntry& e) {
    GdkRectangle r{0, 0, 0, 0};
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(e.window)))
        gdk_window_get_frame_extents(native, &r);
    else
        gtk_window_get_size(e.window, &r.width, &r.height);
    return r;
}

// The origin of the native window is the corner of its content in root coordinates, whereas
// outer_position starts from the frame.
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
    // The call fills in both values, so they need no initial ones.
    gtk_window_get_size(e.window, &w, &h);
    return size(w, h, scale_of(e));
}

Json available_monitors(const WindowEntry& e) {
    Json list = Json::array();
    GdkDisplay* display = display_of(e);
    // GDK numbers monitors from 0, and the list keeps that order.
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return list;
}

// The point is expected in physical pixels, like the positions that monitor_json reports. Both
// arguments are checked before any monitor is looked at.
base::Result<Json> monitor_from_point(const InvokeRequest& request, const WindowEntry& e) {
    auto x = command_arg<double>(request, "x");
    if (!x) return base::fail(x.error());
    auto y = command_arg<double>(request, "y");
    if (!y) return base::fail(y.error());
    GdkDisplay* display = display_of(e);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        int s = gdk_monitor_get_scale_factor(m);
        GdkRectangle g;
        gdk_monitor_get_geometry(m, &g);
        // Each rectangle is scaled by its own monitor's factor. The right and bottom edges are
        // excluded: a monitor 1920 wide at 0 with scale 1 holds 1919.5 but not 1920, which falls
        // to a neighbour starting there. The first match in index order wins.
        if (*x >= g.x * s && *x < (g.x + g.width) * s && *y >= g.y * s && *y < (g.y + g.height) * s)
            return monitor_json(m);
    }
    // A point outside every monitor is a successful answer of null, not an error.
    return nullptr;
}

// Without a seat or pointer the answer is the origin. The position is relative to the screen, not
// to the window; the window supplies only the display and the scale.
Json cursor_position(const WindowEntry& e) {
    GdkSeat* seat = gdk_display_get_default_seat(display_of(e));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return point(x, y, scale_of(e));
}

// Dark is reported when the application preference is set or the theme name ends in "-dark", as
// "Adwaita-dark" does. Without settings both stay unset and the answer is "light".
Json theme() {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    if (settings)
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    // g_object_get returns a copy of the string, which must be freed. The owner lives to the end
    // of the function, so name can still be read below, and a null name is simply not freed.
    GCharPtr owned(name);
    bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
    return dark ? "dark" : "light";
}

// A window that cannot be resized is left as it is, in keeping with is_maximizable, which answers
// from the same property.
void toggle_maximize(const WindowEntry& e) {
    if (!gtk_window_get_resizable(e.window)) return;
    if (gtk_window_is_maximized(e.window))
        gtk_window_unmaximize(e.window);
    else
        gtk_window_maximize(e.window);
}

Json scale_factor(const WindowEntry& e) { return scale_of(e); }

Json outer_position(const WindowEntry& e) {
    auto r = frame_of(e);
    return point(r.x, r.y, scale_of(e));
}

Json outer_size(const WindowEntry& e) {
    auto r = frame_of(e);
    return size(r.width, r.height, scale_of(e));
}

// Comparing the masked flag with 0 gives a JSON boolean; the bare mask would be sent as a number.
Json is_fullscreen(const WindowEntry& e) { return (state_of(e) & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
Json is_minimized(const WindowEntry& e) { return (state_of(e) & GDK_WINDOW_STATE_ICONIFIED) != 0; }
// GTK's gboolean is an int, so without the conversion to bool the page would receive 0 or 1
// instead of false or true.
Json is_maximized(const WindowEntry& e) { return bool(gtk_window_is_maximized(e.window)); }
Json is_focused(const WindowEntry& e) { return bool(gtk_window_is_active(e.window)); }
Json is_decorated(const WindowEntry& e) { return bool(gtk_window_get_decorated(e.window)); }
Json is_resizable(const WindowEntry& e) { return bool(gtk_window_get_resizable(e.window)); }
// A constant answer: no window property is consulted.
Json is_minimizable(const WindowEntry&) { return true; }
Json is_closable(const WindowEntry& e) { return bool(gtk_window_get_deletable(e.window)); }
Json is_visible(const WindowEntry& e) { return bool(gtk_widget_get_visible(GTK_WIDGET(e.window))); }
Json is_enabled(const WindowEntry& e) { return bool(gtk_widget_get_sensitive(GTK_WIDGET(e.window))); }

Json title(const WindowEntry& e) {
    // GTK returns null when no title was set; the page gets an empty string, so the type of the
    // answer does not change.
    const char* t = gtk_window_get_title(e.window);
    return t ? t : "";
}

// Gives the monitor lookup the signature that about_target needs.
Json current_monitor_of(const WindowEntry& e) { return monitor_json(current_monitor(e)); }
Json primary_monitor(const WindowEntry& e) { return monitor_json(gdk_display_get_primary_monitor(display_of(e))); }
Json theme_of(const WindowEntry&) { return theme(); }
Json is_always_on_top(const WindowEntry& e) { return (state_of(e) & GDK_WINDOW_STATE_ABOVE) != 0; }
// Mobile and tablet notions: a desktop window has neither.
Json none(const WindowEntry&) { return nullptr; }

// Among the queries this one acts on the window. It answers null even when toggle_maximize did
// nothing.
Json internal_toggle_maximize(const WindowEntry& e) {
    toggle_maximize(e);
    return nullptr;
}

// A question about the window that the call names (`label`), else the caller's.
template <Json (*Query)(const WindowEntry&)>
base::Result<Json> about_target(const InvokeRequest& request) {
    // The local result holds a shared pointer, so the entry stays alive while Query runs. The
    // first star opens the result, the second the pointer. Each Query makes its own plain
    // function, which fits the command table.
    auto window = target_window(request);
    if (!window) return base::fail(window.error());
    return Query(**window);
}

// Needs no target window, so a label argument has no effect here.
base::Result<Json> get_all_windows(const InvokeRequest& request) {
    Json labels = Json::array();
    for (auto& w : request.app.windows()) labels.push_back(w.label());
    return labels;
}

// Cannot go through about_target, which passes on only the entry, because the point has to be read
// from the request.
base::Result<Json> monitor_from_point_of_target(const InvokeRequest& request) {
    auto entry = target_window(request);
    if (!entry) return base::fail(entry.error());
    return monitor_from_point(request, **entry);
}

// Each row holds a name, whether the default set includes it, and the function to run. The order
// of rows is the order of names in the manifest, and a null function makes dispatch return false.
constexpr Command COMMANDS[] = {
    {"get_all_windows", true, get_all_windows},
    {"scale_factor", true, about_target<scale_factor>},
    {"inner_position", true, about_target<inner_position>},
    {"outer_position", true, about_target<outer_position>},
    {"inner_size", true, about_target<inner_size>},
    {"outer_size", true, about_target<outer_size>},
    {"is_fullscreen", true, about_target<is_fullscreen>},
    {"is_minimized", true, about_target<is_minimized>},
    {"is_maximized", true, about_target<is_maximized>},
    {"is_focused", true, about_target<is_focused>},
    {"is_decorated", true, about_target<is_decorated>},
    {"is_resizable", true, about_target<is_resizable>},
    // A GTK window can be maximised exactly when it can be resized.
    {"is_maximizable", true, about_target<is_resizable>},
    {"is_minimizable", true, about_target<is_minimizable>},
    {"is_closable", true, about_target<is_closable>},
    {"is_visible", true, about_target<is_visible>},
    {"is_enabled", true, about_target<is_enabled>},
    {"title", true, about_target<title>},
    {"current_monitor", true, about_target<current_monitor_of>},
    {"primary_monitor", true, about_target<primary_monitor>},
    {"monitor_from_point", true, monitor_from_point_of_target},
    {"available_monitors", true, about_target<available_monitors>},
    {"cursor_position", true, about_target<cursor_position>},
    {"theme", true, about_target<theme_of>},
    {"is_always_on_top", true, about_target<is_always_on_top>},
    {"activity_name", true, about_target<none>},
    {"scene_identifier", true, about_target<none>},
    {"internal_toggle_maximize", true, about_target<internal_toggle_maximize>},
    // Not offered: every setter, so that no page moves, hides or reshapes a window.
    {"center", false, nullptr},
    {"close", false, nullptr},
    {"destroy", false, nullptr},
    {"show", false, nullptr},
    {"hide", false, nullptr},
    {"present", false, nullptr},
    {"maximize", false, nullptr},
    {"unmaximize", false, nullptr},
    {"minimize", false, nullptr},
    {"unminimize", false, nullptr},
    {"toggle_maximize", false, nullptr},
    {"set_fullscreen", false, nullptr},
    {"set_title", false, nullptr},
    {"set_size", false, nullptr},
    {"set_min_size", false, nullptr},
    {"set_max_size", false, nullptr},
    {"set_position", false, nullptr},
    {"set_resizable", false, nullptr},
    {"set_maximizable", false, nullptr},
    {"set_minimizable", false, nullptr},
    {"set_closable", false, nullptr},
    {"set_decorations", false, nullptr},
    {"set_always_on_top", false, nullptr},
    {"set_always_on_bottom", false, nullptr},
    {"set_focus", false, nullptr},
    {"set_focusable", false, nullptr},
    {"set_enabled", false, nullptr},
    {"set_icon", false, nullptr},
    {"set_skip_taskbar", false, nullptr},
    {"set_skip_pager", false, nullptr},
    {"set_cursor_grab", false, nullptr},
    {"set_cursor_visible", false, nullptr},
    {"set_cursor_icon", false, nullptr},
    {"set_cursor_position", false, nullptr},
    {"set_ignore_cursor_events", false, nullptr},
    {"set_shadow", false, nullptr},
    {"set_background_color", false, nullptr},
    {"set_opacity", false, nullptr},
    {"set_theme", false, nullptr},
    {"set_visible_on_all_workspaces", false, nullptr},
    {"set_progress_bar", false, nullptr},
    {"set_badge_count", false, nullptr},
    {"set_modal", false, nullptr},
    {"set_parent", false, nullptr},
    {"set_urgent", false, nullptr},
    {"request_user_attention", false, nullptr},
    {"start_dragging", false, nullptr},
    {"start_resize_dragging", false, nullptr},
    {"stick", false, nullptr},
    {"unstick", false, nullptr},
};

}  // namespace

// The registry reaches the queries above only through this object; its name is the one that
// dispatch compares and that forms the manifest key "core:window".
constexpr Facility WINDOW{"window", COMMANDS};

}  // namespace fw::facilities
