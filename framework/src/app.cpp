/*
 * Builds a GTK and WebKit application, runs its main loop, and gives other code App handles for
 * creating windows, sharing state by type and sending events. The handles share one AppCore, which
 * build fills before the first App exists. run hands the setup hook to the main thread as a task,
 * and exit stops the loop through the same route. An event reaches pages as a script evaluated in
 * each listening window, and native listeners as direct calls. Windows, events and managed state
 * have separate mutexes, and listeners and page scripts run after the events lock is released.
 */
#include "framework/app.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "asset_scheme.hpp"
#include "base/fatal.hpp"
#include "base/fd.hpp"
#include "bridge.hpp"
#include "core.hpp"
#include "framework/main_thread.hpp"
#include "framework/page_api.hpp"
#include "framework/schemes.hpp"
#include "guard.hpp"
#include "json_text.hpp"
#include "page_listeners.hpp"
#include "scheme_response.hpp"
#include "web_policy.hpp"
#include "weburl/url.hpp"
#include "window.hpp"

namespace fw {

namespace {

std::string random_key() {
    unsigned char bytes[32];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked for, so each pass requests the remainder at
        // offset got. An interrupting signal only causes a retry.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            base::fatal("cannot read random bytes for the invoke key: " + base::error_text(errno));
        }
        got += static_cast<size_t>(n);
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string key;
    key.reserve(64);
    for (unsigned char b : bytes) {
        // The high four bits come first: 0xa7 becomes "a7", so 32 bytes give 64 digits.
        key.push_back(HEX[b >> 4]);
        key.push_back(HEX[b & 15]);
    }
    return key;
}

void set_default_icon(const IconImage& icon) {
    // The pixbuf call receives no buffer length, so too few pixels would make it read past the
    // end. A 32x32 icon needs 32 * 32 * 4 = 4096 bytes; widening to size_t first keeps the product
    // from wrapping at 32 bits.
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < size_t(icon.width) * icon.height * 4) {
        std::fprintf(stderr, "default window icon ignored: %ux%u needs %zu bytes, has %zu\n", icon.width, icon.height,
                     size_t(icon.width) * icon.height * 4, icon.rgba.size());
        return;
    }
    // The pixels are static: the pixbuf points at them without a copy.
    auto pixbuf = adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                 int(icon.height), int(icon.width * 4), nullptr, nullptr));
    gtk_window_set_default_icon(pixbuf.get());
}

// Names and payload go in as JSON text, which quotes and escapes them as JavaScript literals.
// Event "saved" with {"n":1} ends in _dispatch("saved",{"n":1}). A page without the bridge object
// skips the call instead of throwing.
std::string dispatch_script(const AppCore& core, std::string_view event, const Json& payload) {
    std::string name = dump_json(Json(core.context.config.bridge_global));
    return "(function(){var b=window[" + name + "];if(b&&b.event&&b.event._dispatch)b.event._dispatch(" +
           dump_json(Json(std::string(event))) + "," + dump_json(payload) + ");})();";
}

void notify_native(AppCore& core, std::string_view event, const Json& payload) {
    // The handlers run from a copy, outside the lock, so one of them can call App::listen, which
    // takes events_mutex too. A listener added during delivery first hears the next event.
    std::vector<NativeListener> listeners;
    {
        std::lock_guard lock(core.events_mutex);
        auto it = core.native_listeners.find(event);
        if (it == core.native_listeners.end()) return;
        listeners = it->second;
    }
    for (auto& l : listeners) run_guarded("event listener", [&] { l.handler(payload); });
}

// Takes no lock itself: callers hold events_mutex, because the list lives in the shared map.
bool has_page_listener(const std::vector<PageListener>& list, std::string_view event) {
    for (auto& l : list)
        if (l.event == event) return true;
    return false;
}

}  // namespace

// ---- builder ----

AppBuilder::AppBuilder() = default;

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
    invoke_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::worker_threads(size_t count) {
    worker_threads_ = count;
    return *this;
}

// Once the GTK check has passed, the handler and the hook are moved out of the builder, so they
// serve one application only.
base::Result<App> AppBuilder::build(AppContext context) {
    detail::open_main_queue();
    if (!gtk_init_check(nullptr, nullptr)) return base::fail("cannot initialise GTK: no display available");

    auto core = std::make_shared<AppCore>();
    core->context = std::move(context);
    core->invoke = std::move(invoke_);
    core->setup = std::move(setup_);
    // Must precede the page scripts, which are filled with this key; serve_bridge later compares
    // each request's key with the same value.
    core->invoke_key = random_key();
    if (worker_threads_) core->workers = WorkerPool(*worker_threads_);
    if (core->context.assets) core->context.assets->setup();

    // A global_scripts value that is set replaces the built-in page script, even when its list is
    // empty.
    if (core->context.config.global_script_object) {
        const auto& config = core->context.config;
        if (core->context.global_scripts)
            for (auto script : *core->context.global_scripts)
                core->page_scripts.push_back(fill_page_api_script(script, config.bridge_global, core->invoke_key));
        else
            core->page_scripts.push_back(
                fill_page_api_script(page_api_script(), config.bridge_global, core->invoke_key));
    }

    core->web_context = new_web_context(core->context.config);
    if (!core->web_context) return base::fail("cannot create the web context");
    // The page is a remote site: its assets are kept in the HTTP cache between starts.
    webkit_web_context_set_cache_model(core->web_context.get(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
    // Creating a window needs an App, so both schemes are registered before the first page can
    // load.
    register_scheme(core, ASSET_SCHEME, serve_asset);
    register_scheme(core, BRIDGE_SCHEME, serve_bridge);
    apply_download_policy(core);

    if (core->context.default_window_icon) set_default_icon(*core->context.default_window_icon);

    core->loop.reset(g_main_loop_new(nullptr, FALSE));
    return App(std::move(core));
}

// ---- app ----

int App::run() {
    // A local reference keeps the core, and with it the loop, alive until run returns.
    auto core = core_;
    if (!on_main_thread()) {
        base::fatal("App::run called off the thread that built the application");
    }
    core->running = true;
    bool queued = send_to_main_thread([core] {
        // The hook is taken out and the member cleared, so it runs once and whatever it captured
        // is freed when this task ends.
        SetupHook hook = std::move(core->setup);
        core->setup = nullptr;
        if (!hook) return;
        App app(core);
        base::Result<void> result;
        // A thrown exception becomes an error result, so both ways of failing in setup end at the
        // same fatal call.
        try {
            result = hook(app);
        } catch (const std::exception& e) {
            result = base::fail(e.what());
        }
        if (!result) base::fatal(result.error());
    });
    // When the task is refused the loop is never entered, and the exit code is returned as it
    // stands.
    if (!queued) return core->exit_code;
    g_main_loop_run(core->loop.get());
    core->running = false;
    detail::close_main_queue();
    return core->exit_code;
}

// The code is stored before the quit is sent, because run reads it once the loop has stopped. If
// the main thread no longer takes tasks, there is no loop to stop and the process is ended
// directly.
void App::exit(int code) const {
    core_->exit_code = code;
    auto core = core_;
    if (!send_to_main_thread([core] { g_main_loop_quit(core->loop.get()); })) {
        base::end_process(code);
    }
}

// emplace leaves an existing entry alone: a second value of the same type is dropped, and pointers
// already handed out by state_raw are not invalidated by it.
void App::manage_raw(std::type_index type, std::shared_ptr<void> value) const {
    std::lock_guard lock(core_->state_mutex);
    core_->state.emplace(type, std::move(value));
}

// Returns null for a type that was not managed. The pointer is borrowed: the map's shared_ptr
// keeps ownership.
void* App::state_raw(std::type_index type) const {
    std::lock_guard lock(core_->state_mutex);
    auto it = core_->state.find(type);
    return it == core_->state.end() ? nullptr : it->second.get();
}

base::Result<Window> App::create_window(WindowOptions options) const {
    if (options.label.empty()) return base::fail("a window label must not be empty");
    // NaN compares false with everything, so `< 1` alone would let it through; the finite checks
    // catch it and infinity.
    if (!std::isfinite(options.width) || !std::isfinite(options.height) || options.width < 1 || options.height < 1)
        return base::fail("invalid window size");
    if (auto valid = check_window_address(options.source, options.url); !valid) return base::fail(valid.error());

    auto entry = std::make_shared<WindowEntry>();
    entry->label = options.label;
    {
        std::lock_guard lock(core_->windows_mutex);
        // The label is reserved before the window is built, so two threads asking for the same
        // label cannot both go on to build. windows_mutex is released before the main thread is
        // involved.
        if (!core_->windows.emplace(options.label, entry).second)
            return base::fail("a window with the label `" + options.label + "` already exists");
    }
    auto core = core_;
    // options is moved into the task, so the code after this call reads the label from entry.
    auto built = run_on_main_thread([core, entry, options = std::move(options)]() -> base::Result<void> {
        return build_window(core, entry, options);
    });
    if (!built) {
        std::lock_guard lock(core_->windows_mutex);
        auto it = core_->windows.find(entry->label);
        // Compares the entry as well as the label: if this one was removed meanwhile and the label
        // taken again, the newer window must stay.
        if (it != core_->windows.end() && it->second == entry) core_->windows.erase(it);
        return base::fail(built.error());
    }
    return Window(core_, entry->label);
}

// The handle carries the label and not the entry, so it can outlive the window it names.
std::optional<Window> App::get_window(std::string_view label) const {
    if (!core_->find_window(label)) return std::nullopt;
    return Window(core_, std::string(label));
}

std::vector<Window> App::windows() const {
    std::vector<Window> list;
    std::lock_guard lock(core_->windows_mutex);
    for (auto& [label, entry] : core_->windows) list.emplace_back(core_, label);
    return list;
}

// Labels are collected under the lock and scripts evaluated after it, and the script text is built
// once for all targets. Native listeners are told even when a page fails; the last page failure is
// what the caller gets.
base::Result<void> App::emit(std::string_view event, const Json& payload) const {
    std::vector<std::string> targets;
    {
        std::lock_guard lock(core_->events_mutex);
        for (auto& [label, list] : core_->page_listeners)
            if (has_page_listener(list, event)) targets.push_back(label);
    }
    base::Result<void> result;
    if (!targets.empty()) {
        std::string script = dispatch_script(*core_, event, payload);
        for (auto& label : targets) {
            auto sent = Window(core_, label).eval(script);
            // A window may close between collecting the labels and this call, which does not count
            // as a failed emit.
            if (!sent && sent.error() != "window not found") result = sent;
        }
    }
    notify_native(*core_, event, payload);
    return result;
}

// Unlike emit, an unknown label fails before anyone is notified. The label narrows the pages only:
// every native listener of the event still hears it.
base::Result<void> App::emit_to(std::string_view label, std::string_view event, const Json& payload) const {
    if (!core_->find_window(label)) return base::fail("window not found");
    bool listening;
    {
        std::lock_guard lock(core_->events_mutex);
        auto it = core_->page_listeners.find(label);
        listening = it != core_->page_listeners.end() && has_page_listener(it->second, event);
    }
    base::Result<void> result;
    if (listening) result = Window(core_, std::string(label)).eval(dispatch_script(*core_, event, payload));
    notify_native(*core_, event, payload);
    return result;
}

// Native and page listeners draw ids from one counter, so an id is not shared between the two
// kinds.
uint64_t App::listen(std::string event, std::function<void(const Json&)> handler) const {
    uint64_t id = core_->next_listener_id++;
    std::lock_guard lock(core_->events_mutex);
    core_->native_listeners[std::move(event)].push_back({id, std::move(handler)});
    return id;
}

const AppContext& App::context() const { return core_->context; }

// ---- page listeners ----

uint64_t add_page_listener(AppCore& core, const std::string& label, std::string event) {
    uint64_t id = core.next_listener_id++;
    std::lock_guard lock(core.events_mutex);
    core.page_listeners[label].push_back({id, std::move(event)});
    return id;
}

// The id must belong to the given label, so a listener of another window is not found and the
// result is false.
bool remove_page_listener(AppCore& core, const std::string& label, uint64_t id) {
    std::lock_guard lock(core.events_mutex);
    auto it = core.page_listeners.find(label);
    if (it == core.page_listeners.end()) return false;
    auto& list = it->second;
    for (auto l = list.begin(); l != list.end(); ++l)
        if (l->id == id) {
            list.erase(l);
            // Dropping the empty list keeps idle windows out of emit's scan. It also ends the life
            // of `list`, so nothing may use it afterwards.
            if (list.empty()) core.page_listeners.erase(it);
            return true;
        }
    return false;
}

void clear_page_listeners(AppCore& core, const std::string& label) {
    std::lock_guard lock(core.events_mutex);
    core.page_listeners.erase(label);
}

}  // namespace fw
