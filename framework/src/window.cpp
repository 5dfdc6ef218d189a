/*
 * Builds a GTK window around a WebKit view for an entry of the window table, turns GTK signals
 * into window events, and carries out the calls made on a Window handle. build_window fills the
 * entry's window and webview pointers and connects the signal handlers, which reach the
 * application core and the entry through one shared Link. A Window holds only the core and a
 * label: its operations look the entry up and run on the main thread, directly or queued.
 * on_destroy nulls the pointers, which is how work still in the queue learns that its window is
 * gone.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "base/fatal.hpp"
#include "core.hpp"
#include "framework/main_thread.hpp"
#include "framework/schemes.hpp"
#include "guard.hpp"
#include "page_listeners.hpp"
#include "web_policy.hpp"
#include "weburl/url.hpp"
#include "window.hpp"

namespace fw {

namespace {

constexpr const char* LABEL_KEY = "fw-window-label";

// Strong references to both, so a handler may go on using the entry after on_destroy has taken it
// out of the table.
struct Link {
    std::shared_ptr<AppCore> core;
    std::shared_ptr<WindowEntry> entry;
};
using LinkRef = std::shared_ptr<Link>;

Link& link_of(gpointer data) { return **static_cast<LinkRef*>(data); }

// Each connection owns its own reference, released when GTK drops the handler.
void connect(gpointer instance, const char* signal, GCallback callback, const LinkRef& link) {
    g_signal_connect_data(instance, signal, callback, to_user_data(std::make_unique<LinkRef>(link)),
                          c_release_closure<LinkRef>, GConnectFlags(0));
}

// Runs over a copy of the list, so a handler added during an event first hears the next one, and a
// handler that closes the window cannot empty the list under the loop.
void notify(WindowEntry& entry, const WindowEvent& event) {
    auto handlers = entry.handlers;  // a handler may add handlers
    for (auto& h : handlers) run_guarded("window event handler", [&] { h(event); });
}

// Handlers are told but have no say: FALSE lets GTK go on to its default, which destroys the
// window and so leads to on_destroy.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    notify(*link_of(data).entry, {WindowEventKind::CloseRequested});
    return FALSE;
}

// FALSE here and in on_focus_out lets GTK's own focus handling run as well.
gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    notify(*link_of(data).entry, {WindowEventKind::Focused, true});
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    notify(*link_of(data).entry, {WindowEventKind::Focused, false});
    return FALSE;
}

// GTK sends this notice for moves and resizes alike, so the kind of event comes from comparing
// with the stored geometry. Going from 800x600 at 0,0 to 800x600 at 10,0 gives Moved alone; a
// change of both gives Moved, then Resized.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto& entry = *link_of(data).entry;
    GdkRectangle now{event->x, event->y, event->width, event->height};
    // A size asked for by set_size() stays pending until a notice reports exactly that size; from
    // then on center() trusts the size GTK gives.
    const bool got_request = entry.requested_size && entry.requested_size->first == now.width &&
                             entry.requested_size->second == now.height;
    if (got_request) entry.requested_size.reset();
    // The first notice sets the starting point for later comparisons; without this, the window's
    // first appearance would count as a move.
    if (!entry.geometry_known) {
        entry.geometry = now;
        entry.geometry_known = true;
        // A size asked for before the window's first configure notice still is a resize.
        if (got_request) notify(entry, {WindowEventKind::Resized});
        return FALSE;
    }
    GdkRectangle before = entry.geometry;
    // Stored before the handlers run, so a handler that reads the entry sees the new geometry.
    entry.geometry = now;
    if (before.x != now.x || before.y != now.y) notify(entry, {WindowEventKind::Moved});
    if (before.width != now.width || before.height != now.height) notify(entry, {WindowEventKind::Resized});
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto& link = link_of(data);
    auto& entry = *link.entry;
    // GTK may emit "destroy" more than once for a widget; the null pointer makes each later
    // emission do nothing.
    if (!entry.window) return;
    // Sent while the pointers and the table entry still stand, so a handler can still look the
    // window up by its label.
    notify(entry, {WindowEventKind::Destroyed});
    entry.window = nullptr;
    entry.webview = nullptr;
    entry.handlers.clear();
    bool last;
    {
        // The lock covers the table alone; the listeners are cleared and the loop is stopped after
        // it is released. Whether this was the last window is read under the same lock as the
        // removal, so no other change of the table comes between.
        std::lock_guard lock(link.core->windows_mutex);
        auto it = link.core->windows.find(entry.label);
        // Compares the entry as well as the label, so another entry that has the same label stays
        // in the table.
        if (it != link.core->windows.end() && it->second == link.entry) link.core->windows.erase(it);
        last = link.core->windows.empty();
    }
    clear_page_listeners(*link.core, entry.label);
    // Closing the last window ends the application, as users expect.
    if (last && link.core->running) g_main_loop_quit(link.core->loop.get());
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A new document has none of the old one's listeners.
    if (event == WEBKIT_LOAD_COMMITTED) clear_page_listeners(*link_of(data).core, link_of(data).entry->label);
}

// ---- file drops ----

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag of files from another program (drags inside the page stay the page's).
bool is_external_file_drag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context)) return false;
    // Atoms are interned, so equal names have equal pointers and no text needs comparing.
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
    return false;
}

// TRUE claims the drag and keeps the view's own handler from running. The status call tells the
// source that a copy would be accepted here; without it the drop would be turned down.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!is_external_file_drag(context)) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    if (!is_external_file_drag(context)) return FALSE;
    // The data arrives later in on_drag_data; the flag, set before asking, marks that delivery as
    // the one requested here.
    link_of(data).entry->drop_requested = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    return TRUE;
}

void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection, guint,
                  guint time, gpointer data) {
    auto& link = link_of(data);
    // Without the flag, the data was requested by the view for a drag of its own and must reach it
    // untouched.
    if (!link.entry->drop_requested) return;
    link.entry->drop_requested = false;
    // This handler runs before the widget's default one, so stopping the emission keeps the engine
    // from handling the same files too.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    Json paths = Json::array();
    if (gchar** uris = gtk_selection_data_get_uris(selection)) {
        for (gchar** u = uris; *u; ++u)
            if (GCharPtr path{g_filename_from_uri(*u, nullptr, nullptr)}) paths.push_back(std::string(path.get()));
        g_strfreev(uris);
    }
    // Comes before the early return so that the source hears the outcome even when no path was
    // usable. FALSE tells it not to delete its files, as this is a copy.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (paths.empty()) return;
    App(link.core).emit_to(link.entry->label, "drag-drop",
                           Json{{"paths", std::move(paths)}, {"position", {{"x", x}, {"y", y}}}});
}

// The script runs in the top frame only, before the page's own scripts, and for every address
// since both address lists are null. The manager keeps its own reference, so ours is dropped.
void add_script(WebKitUserContentManager* manager, const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

std::string asset_address(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // Keeps slashes and escapes the rest as needed: "/a b/c.html" ends in
    // "localhost/a%20b/c.html". A "?" or "#" is escaped too, so it stays part of the file name and
    // starts no query or fragment.
    GCharPtr escaped{g_uri_escape_string(std::string(path).c_str(), "/", FALSE)};
    return std::string(ASSET_SCHEME) + "://localhost/" + escaped.get();
}

// Runs op on the window's entry on the main thread: inline there, else queued.
base::Result<void> on_window(const std::shared_ptr<AppCore>& core, const std::string& label,
                             std::function<void(WindowEntry&)> op) {
    // On the main thread a missing window is reported at once. From another thread success means
    // only that op was queued: if the window is destroyed before its turn, op is skipped and the
    // caller never hears of it. Op must therefore own what it captures, since it can run after the
    // caller has returned.
    auto entry = core->find_window(label);
    if (on_main_thread()) {
        if (!entry || !entry->window) return base::fail("window not found");
        op(*entry);
        return {};
    }
    if (!entry) return base::fail("window not found");
    if (!send_to_main_thread([entry, op = std::move(op)] {
            if (entry->window) op(*entry);
        }))
        return base::fail("the event loop is gone");
    return {};
}

// Rounds to the nearest whole number, halves away from zero: 799.4 gives 799 and 800.5 gives 801.
int logical(double v) { return int(std::lround(v)); }

// show_all is needed because the view inside has not been shown yet. Focus goes to the view as
// well as the window, so that keys reach the page without a click.
void show_window(WindowEntry& entry, bool focus) {
    gtk_widget_show_all(GTK_WIDGET(entry.window));
    if (focus) {
        gtk_window_present(entry.window);
        gtk_widget_grab_focus(GTK_WIDGET(entry.webview));
    }
}

// The engine starts a view's web process at its first load, which then waits a quarter of a
// second for it. A view made related to it starts the process they share at once; nothing is
// loaded into either, and the related one goes again.
void start_web_process(WebKitWebView* view) {
    // A new widget starts with a floating reference; sinking it makes it ours, and the adopting
    // pointer drops it at the end of this function.
    auto related = adopt(static_cast<GtkWidget*>(g_object_ref_sink(webkit_web_view_new_with_related_view(view))));
}

// Never with Source::Later: both callers have an address by then.
void load_address(WebKitWebView* view, WindowOptions::Source source, const std::string& url) {
    std::string address = source == WindowOptions::Source::Asset ? asset_address(url) : url;
    webkit_web_view_load_uri(view, address.c_str());
}

}  // namespace

// Window::load() calls this before queueing anything, so a bad address comes back to the caller as
// an error. Asset paths pass unchecked, as asset_address escapes them.
base::Result<void> check_window_address(WindowOptions::Source source, const std::string& url) {
    if (source == WindowOptions::Source::Remote && !weburl::url_parse(url))
        return base::fail("invalid window address `" + url + "`");
    return {};
}

// The text belongs to the view and goes with it; copy it to keep it longer.
const char* window_label_of(WebKitWebView* view) {
    return view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), LABEL_KEY)) : nullptr;
}

// The order matters: scripts go into the manager before the view exists, the entry is filled
// before any handler can run, and handlers are connected before the first load and show, so no
// early signal is missed.
base::Result<void> build_window(const std::shared_ptr<AppCore>& core, const std::shared_ptr<WindowEntry>& entry,
                                const WindowOptions& options) {
    auto manager = adopt(webkit_user_content_manager_new());
    if (core->context.config.global_script_object)
        for (auto& script : core->page_scripts) add_script(manager.get(), script);
    // Added after the shared page scripts, so it runs after them and can use what they define.
    if (!options.init_script.empty()) add_script(manager.get(), options.init_script);

    // The context and the content manager can be set only at construction, hence g_object_new with
    // properties.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core->web_context.get(),
                                              "user-content-manager", manager.get(), nullptr));
    if (!view) {
        base::fatal("cannot create the web view of window `" + options.label + "`");
    }
    g_object_set_data_full(G_OBJECT(view), LABEL_KEY, g_strdup(options.label.c_str()), g_free);
    // The browsing cache model keeps left pages alive in memory, and a step back would show one
    // as it was, even after the application cleared its data. Each step back loads anew; the
    // HTTP cache still serves its assets.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), FALSE);
    // A view whose address comes later has its web process start now, beside the rest.
    if (options.source == WindowOptions::Source::Later) start_web_process(WEBKIT_WEB_VIEW(view));

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_default_size(window, logical(options.width), logical(options.height));
    if (options.min_size) {
        GdkGeometry hints{};
        hints.min_width = logical(options.min_size->first);
        hints.min_height = logical(options.min_size->second);
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
        // GTK enforces the minimum by itself; the copy is for center(), which must work out the
        // size of a resize still under way.
        entry->min_size = {hints.min_width, hints.min_height};
    }
    gtk_container_add(GTK_CONTAINER(widget), view);

    // Plain pointers that own nothing: GTK keeps the window, and the window keeps the view. They
    // hold until on_destroy clears them.
    entry->window = window;
    entry->webview = WEBKIT_WEB_VIEW(view);
    auto link = std::make_shared<Link>(Link{core, entry});
    connect(widget, "delete-event", G_CALLBACK(on_delete), link);
    connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), link);
    connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), link);
    connect(widget, "configure-event", G_CALLBACK(on_configure), link);
    connect(widget, "destroy", G_CALLBACK(on_destroy), link);
    connect(view, "load-changed", G_CALLBACK(on_load_changed), link);
    apply_response_policy(core, WEBKIT_WEB_VIEW(view));
    if (options.drag_drop) {
        connect(view, "drag-motion", G_CALLBACK(on_drag_motion), link);
        connect(view, "drag-drop", G_CALLBACK(on_drag_drop), link);
        connect(view, "drag-data-received", G_CALLBACK(on_drag_data), link);
    }

    if (options.source == WindowOptions::Source::Later) {
        // The window stays hidden until Window::load(). A stored false still means show, only
        // without focus; an empty value means there is nothing left to show.
        entry->show_on_load = options.focus;
        return {};
    }
    load_address(entry->webview, options.source, options.url);
    show_window(*entry, options.focus);
    return {};
}

// ---- Window ----

bool Window::exists() const { return core_->find_window(label_) != nullptr; }

base::Result<void> Window::show() const {
    return on_window(core_, label_, [](WindowEntry& e) { gtk_widget_show(GTK_WIDGET(e.window)); });
}

base::Result<void> Window::set_focus() const {
    return on_window(core_, label_, [](WindowEntry& e) { gtk_window_present(e.window); });
}

// A realized window goes through the delete event, so handlers hear CloseRequested and then
// Destroyed; an unrealized one gives Destroyed alone.
base::Result<void> Window::close() const {
    return on_window(core_, label_, [](WindowEntry& e) {
        // An unrealized window cannot take a close request; it goes at once.
        if (gtk_widget_get_realized(GTK_WIDGET(e.window)))
            gtk_window_close(e.window);
        else
            gtk_widget_destroy(GTK_WIDGET(e.window));
    });
}

base::Result<void> Window::maximize() const {
    return on_window(core_, label_, [](WindowEntry& e) { gtk_window_maximize(e.window); });
}

base::Result<void> Window::unmaximize() const {
    return on_window(core_, label_, [](WindowEntry& e) { gtk_window_unmaximize(e.window); });
}

base::Result<void> Window::set_fullscreen(bool on) const {
    return on_window(core_, label_, [on](WindowEntry& e) {
        if (on)
            gtk_window_fullscreen(e.window);
        else
            gtk_window_unfullscreen(e.window);
    });
}

base::Result<void> Window::set_decorations(bool on) const {
    return on_window(core_, label_, [on](WindowEntry& e) { gtk_window_set_decorated(e.window, on); });
}

base::Result<void> Window::set_size(double width, double height) const {
    // Checked before rounding, which has no meaningful result for NaN or infinity. The limit
    // applies to the unrounded value, so 0.6 is refused although it would round to 1.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1)
        return base::fail("invalid window size");
    return on_window(core_, label_, [w = logical(width), h = logical(height)](WindowEntry& e) {
        // Recorded before the resize is asked for, so that on_configure can recognise the answer
        // and center() can count on the coming size.
        e.requested_size = std::pair{w, h};
        gtk_window_resize(e.window, w, h);
    });
}

base::Result<void> Window::center() const {
    return on_window(core_, label_, [](WindowEntry& e) {
        int width, height;
        gtk_window_get_size(e.window, &width, &height);
        // A resize asked for just before has not reached the window yet; it ends at no less
        // than the minimum size.
        if (e.requested_size) {
            // With 300x200 asked for and a minimum of 400x250, the window is centred as 400x250.
            width = std::max(e.requested_size->first, e.min_size.first);
            height = std::max(e.requested_size->second, e.min_size.second);
        }
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(e.window));
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(e.window));
        // An unrealized window has no native window and so no monitor of its own; the primary
        // monitor stands in, then the first one, and with none at all the window stays where it
        // is.
        GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
        if (!monitor) monitor = gdk_display_get_primary_monitor(display);
        if (!monitor) monitor = gdk_display_get_monitor(display, 0);
        if (!monitor) return;
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        // The work area leaves out panels and has its own origin. For an area at 1920,0 of
        // 1920x1080, an 800x600 window goes to 1920 + 560 = 2480 and 0 + 240 = 240. A window wider
        // than the area starts left of it.
        gtk_window_move(e.window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    });
}

// Called from another thread, the handler is added only when its turn in the queue comes, and
// misses events before that.
base::Result<void> Window::on_event(WindowEventHandler handler) const {
    return on_window(core_, label_, [handler = std::move(handler)](WindowEntry& e) { e.handlers.push_back(handler); });
}

base::Result<std::string> Window::url() const {
    auto core = core_;
    auto label = label_;
    // Needs an answer, which on_window's queued operations cannot give. The engine owns the
    // address text, so it is copied out on the main thread; a view with nothing loaded gives an
    // empty string.
    return run_on_main_thread([core, label]() -> base::Result<std::string> {
        auto entry = core->find_window(label);
        if (!entry || !entry->webview) return base::fail("window not found");
        const char* uri = webkit_web_view_get_uri(entry->webview);
        return std::string(uri ? uri : "");
    });
}

// Hands the address to the engine as given, without the check or asset mapping of load(), and
// leaves a window that waits for its first load() hidden.
base::Result<void> Window::navigate(std::string url) const {
    return on_window(core_, label_,
                     [url = std::move(url)](WindowEntry& e) { webkit_web_view_load_uri(e.webview, url.c_str()); });
}

base::Result<void> Window::load(WindowOptions::Source source, std::string url) const {
    if (source == WindowOptions::Source::Later) return base::fail("no address to load");
    if (auto valid = check_window_address(source, url); !valid) return valid;
    return on_window(core_, label_, [source, url = std::move(url)](WindowEntry& e) {
        load_address(e.webview, source, url);
        // The exchange empties the value as it reads it, so only the first load shows the window;
        // later ones neither raise it nor take the focus.
        if (e.show_on_load) show_window(e, *std::exchange(e.show_on_load, std::nullopt));
    });
}

base::Result<void> Window::clear_browsing_data() const {
    return on_window(core_, label_, [](WindowEntry& e) {
        // The manager comes from the web context that the views of this core share, so the data of
        // its other windows is cleared too.
        WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(e.webview);
        // A time span of 0 covers data of every age. Clearing goes on after the call returns, and
        // with no callback its end is not reported.
        webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
    });
}

// fn runs on the main thread and gets a borrowed view; it must take its own reference to keep the
// view beyond the call.
base::Result<void> Window::with_native(NativeWebviewFn fn) const {
    return on_window(core_, label_, [fn = std::move(fn)](WindowEntry& e) { fn(e.webview); });
}

base::Result<void> Window::eval(std::string script) const {
    return on_window(core_, label_, [script = std::move(script)](WindowEntry& e) {
        // Runs in the page's own script world. The result and any script error are dropped, and
        // success says nothing about whether the script ran.
        webkit_web_view_evaluate_javascript(e.webview, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    });
}

}  // namespace fw
