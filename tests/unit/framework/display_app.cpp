// A tiny application on the framework, run on a private display. Its packaged page drives the
// bridge and reports back through `test_done`; the process exit code is the verdict.
//   display_app            run the checks
//   display_app --bench N  also time N sequential bridge calls against a bare scheme handler
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/core_manifests.hpp"
#include "framework/executor.hpp"
#include "framework/ipc.hpp"
#include "framework/main_thread.hpp"
#include "framework/schemes.hpp"

namespace {

using fw::Json;

// The page runs its checks in order and collects failures instead of stopping at the first, so one
// run reports them all. Anything thrown is added as one more failure and still sent through
// `test_done`, so the process ends with a verdict instead of waiting for the time-out. Expected
// texts such as `boom` must match exactly, because expectReject compares the rejection value with
// ===.
constexpr const char* PAGE = R"HTML(<!doctype html>
<html><body><script>
'use strict';
const B = window.__TEST_BRIDGE__;
const failures = [];
function check(name, ok, detail) { if (!ok) failures.push(name + ': ' + detail); }
async function expectReject(name, promise, text) {
  try { const v = await promise; check(name, false, 'resolved with ' + JSON.stringify(v)); }
  catch (e) { check(name, e === text, 'rejected with ' + JSON.stringify(e)); }
}
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

async function run() {
  check('frozen', Object.isFrozen(B) && Object.isFrozen(B.core) && Object.isFrozen(B.event), 'bridge object not frozen');
  check('no key leak', !JSON.stringify(Object.getOwnPropertyNames(B)).includes('key'), 'key visible');

  const echo = await B.core.invoke('test_echo', {a: 1, n: null, s: 'x\u2028\u00e9'});
  check('echo', same(echo, {a: 1, n: null, s: 'x\u2028\u00e9'}), JSON.stringify(echo));
  check('no args', same(await B.core.invoke('test_echo'), {}), 'undefined args are not {}');
  check('async', (await B.core.invoke('test_async', {n: 41})) === 42, 'worker answer');
  check('caller url', (await B.core.invoke('test_caller_url')) === location.href, 'url from a worker');
  check('bytes', same(await B.core.invoke('test_bytes', new Uint8Array([1, 2, 250])), {len: 3, sum: 253}), 'bytes payload');
  check('buffer', same(await B.core.invoke('test_bytes', new Uint8Array([9, 1, 2, 3]).subarray(1, 3)), {len: 2, sum: 3}), 'subarray');
  await expectReject('error', B.core.invoke('test_fail'), 'boom');
  await expectReject('arg type', B.core.invoke('test_text', {text: 5}),
      'invalid args `text` for command `test_text`: invalid type: integer `5`, expected a string');
  await expectReject('bytes for json', B.core.invoke('test_text', new Uint8Array([1])),
      'invalid args `text` for command `test_text`: command test_text expected a value for key text but the IPC call used a bytes payload');
  await expectReject('unhandled', B.core.invoke('test_unhandled'), 'Command test_unhandled not found');
  await expectReject('acl', B.core.invoke('not_granted'), 'Command not_granted not allowed by ACL');
  await expectReject('acl case', B.core.invoke('TEST_ECHO'), 'Command TEST_ECHO not allowed by ACL');
  await expectReject('menu not offered', B.core.invoke('plugin:menu|new'), 'Command new not found');
  await expectReject('dropped', B.core.invoke('test_drop'), 'command test_drop was dropped without an answer');

  check('app version', (await B.core.invoke('plugin:app|version')) === '9.9.9', 'version');
  check('app name', (await B.core.invoke('plugin:app|name')) === 'Display Test', 'name');
  check('path join', (await B.core.invoke('plugin:path|join', {paths: ['a', '../b', 'c/']})) === 'b/c/', 'join');
  check('window title', (await B.core.invoke('plugin:window|title')) === 'display test', 'title');
  check('windows', same(await B.core.invoke('plugin:window|get_all_windows'), ['main']), 'labels');
  const size = await B.core.invoke('plugin:window|inner_size');
  check('inner size', size.width === 640 && size.height === 480, JSON.stringify(size));

  // Events: only after the native side admitted the listener.
  const seen = [];
  const id = await B.event.listen('ping', e => seen.push(e));
  await B.core.invoke('test_emit', {event: 'ping', payload: {v: 1}});
  await B.core.invoke('plugin:event|emit_to', {target: 'main', event: 'ping', payload: 'two'});
  await B.core.invoke('test_emit', {event: 'other', payload: 0});
  await new Promise(r => setTimeout(r, 50));
  check('events', same(seen, [{event: 'ping', id, payload: {v: 1}}, {event: 'ping', id, payload: 'two'}]), JSON.stringify(seen));
  await B.event.unlisten('ping', id);
  await B.core.invoke('test_emit', {event: 'ping', payload: 3});
  await new Promise(r => setTimeout(r, 50));
  check('unlisten', seen.length === 2, JSON.stringify(seen));

  await expectReject('emit_to gone', B.core.invoke('plugin:event|emit_to', {target: 'nope', event: 'ping'}), 'window not found');

  // Page code that later replaces globals or traps property writes never sees the key.
  let leaked = false;
  Object.defineProperty(Object.prototype, 'X-Invoke-Key', {set() { leaked = true; }, configurable: true});
  const realFetch = window.fetch;
  window.fetch = function (...a) { leaked = true; return realFetch.apply(this, a); };
  check('replaced fetch', (await B.core.invoke('test_async', {n: 1})) === 2, 'call failed');
  check('no key leak', !leaked, 'page code saw the call');
  delete Object.prototype['X-Invoke-Key'];
  window.fetch = realFetch;

  // Window work from a worker is carried to the main thread.
  await B.core.invoke('test_window');
  // The size can read back before the server's configure notice (the event) arrives.
  let now, events;
  for (let i = 0; i < 100; i++) {
    now = await B.core.invoke('plugin:window|inner_size');
    events = await B.core.invoke('test_window_events');
    if (now.width === 500 && now.height === 400 && events.includes('resized')) break;
    await new Promise(r => setTimeout(r, 30));
  }
  check('resized', now.width === 500 && now.height === 400, JSON.stringify(now));
  check('resize event', events.includes('resized'), 'no Resized event');
  const second = await B.core.invoke('test_second');
  check('second window', second === 'closed', JSON.stringify(second));

  // The only worker is free while a call's answer waits on a blocking job.
  const held = B.core.invoke('test_held');
  check('worker free', (await B.core.invoke('test_async', {n: 2})) === 3, 'call behind a held one');
  await B.core.invoke('test_release');
  check('held answer', (await held) === 'released', JSON.stringify(await held));

  // Calls without the key are refused before any handler runs.
  const before = await B.core.invoke('test_count');
  for (const key of ['wrong', '']) {
    const r = await fetch('wvcall://localhost/test_echo', {method: 'POST', headers: {'X-Invoke-Key': key, 'Content-Type': 'application/json'}, body: '{}'});
    check('bad key ' + key, r.status === 403 && (await r.text()) === 'invalid invoke key', 'status ' + r.status);
  }
  const get = await fetch('wvcall://localhost/test_echo');
  check('get', get.status === 405, 'status ' + get.status);
  check('no handler ran', (await B.core.invoke('test_count')) === before + 1, 'counter moved');
  await expectReject('bad json', B.core.invoke('test_echo', {toJSON() { return 5; }}), 'invalid request body: expected a JSON object');

  const missing = await fetch('wvapp://localhost/missing.js');
  check('asset 404', missing.status === 404, 'status ' + missing.status);

  const bench = await B.core.invoke('test_bench_count');
  if (bench > 0) {
    const body = JSON.stringify({a: 1});
    for (let i = 0; i < bench; i++) {
      const r = await fetch('wvbare://localhost/x', {method: 'POST', headers: {'Content-Type': 'application/json'}, body});
      JSON.parse(await r.text());
    }
    for (let i = 0; i < bench; i++) await B.core.invoke('test_bench', {a: 1});
  }
  await B.core.invoke('test_done', {failures});
}
run().catch(e => B.core.invoke('test_done', {failures: failures.concat(['threw: ' + e])}));
</script></body></html>
)HTML";

// Serves the one page from memory. `missing.js` gets nullopt here, and the page expects that to
// arrive as status 404.
class Assets final : public fw::AssetProvider {
public:
    std::optional<std::vector<uint8_t>> get(std::string_view path) const override {
        if (path != "/index.html") return std::nullopt;
        // The length comes from strlen, so the terminating zero byte is not part of the served
        // page.
        return std::vector<uint8_t>(PAGE, PAGE + std::strlen(PAGE));
    }
    std::vector<std::pair<std::string_view, std::span<const uint8_t>>> iterate() const override { return {}; }
    std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }
};

// Each name here is both declared in the application manifest and granted to the main window. The
// page relies on the difference: `test_unhandled` is listed but has no branch in handle(), so it
// passes the access check and fails as not found, while `not_granted` is absent and is refused by
// the ACL. A new test command needs an entry here as well as a branch.
constexpr std::string_view COMMANDS[] = {
    "test_echo",        "test_async",  "test_caller_url",    "test_bytes",  "test_fail", "test_text",
    "test_unhandled",   "test_drop",   "test_emit",          "test_count",  "test_done", "test_bench",
    "test_bench_count", "test_window", "test_window_events", "test_second", "test_held", "test_release",
};

// Builds the configuration that the page checks against: the product name, the version and the
// name of the bridge object are repeated literally in PAGE, so they have to change together.
fw::AppContext make_context() {
    fw::AppContext context;
    context.config.product_name = "Display Test";
    context.config.version = "9.9.9";
    context.config.identifier = "org.example.display-test";
    context.config.global_script_object = true;
    context.config.bridge_global = "__TEST_BRIDGE__";
    context.assets = std::make_unique<Assets>();

    auto manifests = fw::core_manifests();
    manifests.emplace(std::string(fw::acl::APP_MANIFEST_KEY), fw::acl::command_manifest(COMMANDS, std::nullopt));
    fw::acl::Capability capability;
    // Matches the label given to the first window in setup(). The window labelled `second` is not
    // covered by this capability.
    capability.window_globs = {"main"};
    capability.local_pages = true;
    // The built-in `plugin:` calls made by the page rest on this set; the test commands are added
    // one by one below.
    capability.permissions = {"core:default"};
    for (auto c : COMMANDS) {
        std::string id = "allow-" + std::string(c);
        // Permission ids use dashes where command names use underscores: `test_echo` becomes
        // `allow-test-echo`.
        std::replace(id.begin(), id.end(), '_', '-');
        capability.permissions.push_back(id);
    }
    auto access = fw::acl::resolve(std::move(manifests), capability);
    if (!access) {
        std::fprintf(stderr, "access tables: %s\n", access.error().c_str());
        // Ends with the same code as a failed build, which keeps a broken set-up apart from failed
        // checks (1) and a time-out (3).
        std::exit(2);
    }
    context.access = std::move(*access);
    return context;
}

// Arrival times of sequential calls: the gap between two is one full round trip.
struct Timings {
    // Guards both vectors below and window_events as well.
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> bare, bridge;
};
Timings timings;
// Zero means a plain run: the page skips its timing loops, the bare scheme is not registered and
// the time-out is the short one.
int bench_count = 0;
// Filled in main() once the build has succeeded. It is global because the time-out callback is a
// plain function pointer and can capture nothing.
std::optional<fw::App> the_app;          // for the time-out
std::vector<std::string> window_events;  // under timings.mutex
// Counts each call that reaches handle(), including those it declines. The page uses it to show
// that requests with a bad key or the wrong method never got that far.
std::atomic<int> handled{0};
// A promise can be fulfilled once, so `test_release` may be called only once in a run. It must be
// declared before held_gate, which is initialised from it.
std::promise<void> release_held;  // opened by test_release
std::shared_future<void> held_gate = release_held.get_future().share();

void report(const char* name, const std::vector<std::chrono::steady_clock::time_point>& times) {
    std::vector<double> gaps;
    // N arrivals give N - 1 gaps, so fewer than two arrivals print nothing.
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
    if (gaps.empty()) return;
    std::sort(gaps.begin(), gaps.end());
    // The gaps are sorted, so the figures are plain index lookups. With 200 gaps the median is
    // entry 100 and the p99 is entry 198; the min keeps the index inside the vector.
    std::printf("%-7s round trip over %zu calls: median %.3f ms, p99 %.3f ms\n", name, gaps.size() + 1,
                gaps[gaps.size() / 2], gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)]);
}

// The baseline for the benchmark: it sends a fixed JSON body straight from the WebKit callback,
// with no key check, access check or command dispatch by the framework.
void answer_bare(WebKitURISchemeRequest* request, gpointer) {
    {
        // The time is taken on arrival, as in `test_bench`, so both series measure from one
        // request to the next and include the page's own work in between.
        std::lock_guard lock(timings.mutex);
        timings.bare.push_back(std::chrono::steady_clock::now());
    }
    static constexpr char BODY[] = "{\"a\":1}";
    // The bytes are not copied, which is why BODY is static. The size leaves out the terminating
    // zero: 7 bytes for {"a":1}.
    GBytes* bytes = g_bytes_new_static(BODY, sizeof BODY - 1);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof BODY - 1);
    webkit_uri_scheme_response_set_content_type(response, "application/json");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The page comes from another scheme, so its fetch is cross-origin and the script could not
    // read the answer without this header. The caller's own origin is echoed, or `*` when none was
    // sent.
    const char* origin = soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Origin");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin ? origin : "*");
    // The response takes ownership of the headers, so they are not freed below, unlike the three
    // objects whose references are dropped there.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// From a worker: a second window opens, is listed, refuses its label twice and goes away on close.
base::Result<Json> open_and_close(const fw::App& app) {
    fw::WindowOptions options;
    options.label = "second";
    options.url = "about:blank";
    options.width = 300;
    options.height = 200;
    auto window = app.create_window(options);
    if (!window) return base::fail(window.error());
    // Two windows means `main` and this one, so the check holds only while no other window is
    // open.
    if (app.windows().size() != 2 || !app.get_window("second")) return base::fail("not listed");
    // The same options again, while the first window still exists: the label must be refused.
    auto again = app.create_window(options);
    if (again) return base::fail("label taken twice");
    if (auto closed = window->close(); !closed) return base::fail(closed.error());
    // A successful close() does not mean that the window is already gone, so this polls for up to
    // 200 x 10 ms, about two seconds. The sleep is acceptable only because this runs on a worker
    // and leaves the main thread free to do the closing.
    for (int i = 0; i < 200 && window->exists(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (window->exists()) return base::fail("still open");
    // The handle outlives its window. A call through it must fail with this exact error; success
    // counts as a failure too.
    if (auto gone = window->show(); gone || gone.error() != "window not found")
        return base::fail("closed window answered");
    return Json("closed");
}

// Returns true when the command was taken, even if its answer comes later or not at all, and false
// when it is unknown, which the page sees as `Command ... not found`. Short commands answer in
// place; those that must run off the main thread, or that wait, go through spawn_command.
bool handle(fw::InvokeRequest& request) {
    const std::string& cmd = request.command;
    // Counted before the dispatch, so a declined command counts as well.
    ++handled;
    if (cmd == "test_echo") {
        request.respond(std::get<Json>(request.payload));
    } else if (cmd == "test_async") {
        // The request is moved into the task. `cmd` refers into that request, so neither may be
        // used after this point; the branch just falls through to the final return.
        fw::spawn_command(std::move(request), [](fw::InvokeRequest& r) {
            auto n = fw::command_arg<int64_t>(r, "n");
            if (!n) return r.respond(base::fail(n.error()));
            // This is the point of the command: the body must run on a worker. The page sends 41
            // and expects 42, so an error here shows up as a failed check.
            if (fw::on_main_thread()) return r.respond(base::fail("ran on the main thread"));
            r.respond(*n + 1);
        });
    } else if (cmd == "test_caller_url") {
        fw::spawn_command(std::move(request), [](fw::InvokeRequest& r) {
            auto window = fw::window_of_caller(r);
            if (!window) return r.respond(base::fail(window.error()));
            auto url = window->url();
            // A failed lookup answers null, which cannot equal location.href and so fails the
            // page's check.
            r.respond(url ? Json(*url) : Json(nullptr));
        });
    } else if (cmd == "test_bytes") {
        auto* bytes = std::get_if<std::vector<uint8_t>>(&request.payload);
        if (!bytes) return request.respond(base::fail("expected bytes")), true;
        int sum = 0;
        // Summed as int, so 1 + 2 + 250 gives 253 and larger sums do not wrap at 256. For the
        // subarray case the page expects length 2 and sum 3, which shows that only the view's
        // range was sent and not the 9 in front of it.
        for (auto b : *bytes) sum += b;
        request.respond(Json{{"len", bytes->size()}, {"sum", sum}});
    } else if (cmd == "test_fail") {
        request.respond(base::fail("boom"));
    } else if (cmd == "test_text") {
        auto text = fw::command_arg<std::string>(request, "text");
        request.respond(text ? base::Result<Json>(*text) : base::fail(text.error()));
    } else if (cmd == "test_drop") {
        // Taken and never answered: the framework must still answer the page.
    } else if (cmd == "test_emit") {
        auto event = fw::command_arg<std::string>(request, "event");
        auto payload = fw::command_arg<Json>(request, "payload");
        auto sent = request.app.emit(*event, *payload);
        request.respond(sent ? Json(nullptr) : Json(sent.error()));
    } else if (cmd == "test_window") {
        fw::spawn_command(std::move(request), [](fw::InvokeRequest& r) {
            auto window = fw::window_of_caller(r);
            if (!window) return r.respond(base::fail(window.error()));
            // Registered before the resize below, so that its event cannot be missed.
            window->on_event([](const fw::WindowEvent& e) {
                std::lock_guard lock(timings.mutex);
                if (e.kind == fw::WindowEventKind::Resized) window_events.emplace_back("resized");
            });
            // Differs from the initial 640 x 480 and stays above the minimum of 320 x 240, so the
            // page can wait for exactly this size.
            auto sized = window->set_size(500, 400);
            if (!sized) return r.respond(base::fail(sized.error()));
            window->center();
            r.respond(nullptr);
        });
    } else if (cmd == "test_window_events") {
        // The list is filled by the window's event callback, so it is read under the same lock.
        // The page polls this command until `resized` appears.
        std::lock_guard lock(timings.mutex);
        request.respond(window_events);
    } else if (cmd == "test_second") {
        // Has to be on a worker: open_and_close() sleeps while it waits for the window to go.
        fw::spawn_command(std::move(request), [](fw::InvokeRequest& r) { r.respond(open_and_close(r.app)); });
    } else if (cmd == "test_held") {
        // The worker leaves at once; the blocking job answers once test_release opened the gate.
        fw::spawn_command(std::move(request), [](fw::InvokeRequest& r) {
            // The only worker would be stuck if the wait ran in the task itself. The request does
            // not live until the job ends, so the continuation keeps its own copy of the
            // responder.
            fw::spawn_blocking_then<bool>(
                [] { return held_gate.wait_for(std::chrono::seconds(10)) == std::future_status::ready; },
                [responder = r.responder](std::optional<bool> released) {
                    // An empty value, from a job that threw, and false, from a wait that ran out
                    // after 10 seconds, both answer `timed out`.
                    responder->respond(Json(released && *released ? "released" : "timed out"));
                });
        });
    } else if (cmd == "test_release") {
        // Opens the gate for the job started by `test_held`. The page sends this only after
        // another asynchronous call was answered, which proves that the worker was free in the
        // meantime.
        release_held.set_value();
        request.respond(nullptr);
    } else if (cmd == "test_count") {
        // Includes this very call. The page asks twice and expects the second answer to be the
        // first plus one, with the refused requests in between adding nothing.
        request.respond(handled.load());
    } else if (cmd == "test_bench_count") {
        request.respond(bench_count);
    } else if (cmd == "test_bench") {
        {
            // The inner block releases the lock before the answer is sent.
            std::lock_guard lock(timings.mutex);
            timings.bridge.push_back(std::chrono::steady_clock::now());
        }
        request.respond(std::get<Json>(request.payload));
    } else if (cmd == "test_done") {
        // The verdict. Each entry is printed and makes the exit code 1; an empty list leaves it at
        // 0.
        auto failures = fw::command_arg<Json>(request, "failures");
        int code = 0;
        for (auto& f : *failures) {
            std::fprintf(stderr, "FAILED %s\n", f.get<std::string>().c_str());
            code = 1;
        }
        request.respond(nullptr);
        // Closing the last window ends the loop with code 0.
        if (code != 0 || !fw::window_of_caller(request)->close()) request.app.exit(code ? code : 4);
    } else {
        return false;
    }
    return true;
}

// Creates the main window and, on the way, checks behaviour that the page cannot see: managed
// state, duplicate labels and a window without an address. An error returned from here stands for
// a failed check, so the steps depend on their order.
base::Result<void> setup(fw::App& app) {
    fw::WindowOptions options;
    options.label = "main";
    options.source = fw::WindowOptions::Source::Later;  // the page is loaded below
    options.title = "display test";
    options.width = 640;
    options.height = 480;
    options.min_size = std::pair{320.0, 240.0};
    // Two values of the same type: the first one must stay, so state<int>() has to read 1
    // afterwards.
    app.manage(1);
    app.manage(2);
    if (!app.state<int>() || *app.state<int>() != 1) return base::fail("managed state was replaced");
    auto window = app.create_window(options);
    if (!window) return base::fail(window.error());
    auto again = app.create_window(options);
    if (again || again.error() != "a window with the label `main` already exists")
        return base::fail("duplicate label was not refused");
    // Built with nothing loaded and not shown, until its first address comes.
    bool shown = true;
    (void)window->with_native(
        [&shown](WebKitWebView* view) { shown = gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(view))); });
    // `shown` starts as true, so this also fails when the callback never ran. The address must be
    // a successful, empty result and not an error.
    if (shown || window->url() != base::Result<std::string>(""))
        return base::fail("a window without an address showed");
    // Neither call may start a load: `Later` names no source to load from, and `x` is not a usable
    // remote address. Taking either one fails the set-up.
    if (window->load(fw::WindowOptions::Source::Later, "") || window->load(fw::WindowOptions::Source::Remote, "x"))
        return base::fail("a load without a usable address was taken");
    // The first accepted load is also what makes the window visible. `shown` is false by now, so
    // the check after it again fails if the callback does not run.
    if (auto loaded = window->load(fw::WindowOptions::Source::Asset, "index.html"); !loaded) return loaded;
    (void)window->with_native(
        [&shown](WebKitWebView* view) { shown = gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(view))); });
    if (!shown) return base::fail("the window was not shown with its first load");
    if (bench_count > 0)
        window->with_native([](WebKitWebView* view) {
            WebKitWebContext* context = webkit_web_view_get_context(view);
            webkit_web_context_register_uri_scheme(context, "wvbare", answer_bare, nullptr, nullptr);
            // Marked as secure so that WebKit does not treat the page's requests to it as mixed
            // content.
            webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                                  "wvbare");
        });
    // A page that never reports must not hang the test.
    g_timeout_add_seconds(
        bench_count > 0 ? 120 : 20,
        +[](gpointer) -> gboolean {
            std::fprintf(stderr, "FAILED timed out\n");
            // Code 3 is kept for this case. The loop is running when the timer fires, so the_app
            // has been set by then.
            the_app->exit(3);
            return G_SOURCE_REMOVE;
        },
        nullptr);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0, which is the plain run.
    if (argc == 3 && std::strcmp(argv[1], "--bench") == 0) bench_count = std::atoi(argv[2]);
    // One worker: a body that held it while waiting would stall every other asynchronous call.
    auto app = fw::AppBuilder().invoke_handler(handle).setup(setup).worker_threads(1).build(make_context());
    if (!app) {
        std::fprintf(stderr, "build failed: %s\n", app.error().c_str());
        return 2;
    }
    // Must come before run(), since the time-out callback goes through this variable.
    the_app = *app;
    int code = the_app->run();

    // Once the loop is gone, requests say so instead of hanging.
    if (fw::send_to_main_thread([] {})) {
        // Accepting work now would leave the sender waiting for a loop that no longer turns. This
        // overrides the code from the page, even a passing one.
        std::fprintf(stderr, "FAILED queue still open after the loop\n");
        code = 1;
    }
    if (bench_count > 0) {
        // Read without the lock, after the loop has ended and no more page calls are being served.
        report("bare", timings.bare);
        report("bridge", timings.bridge);
    }
    return code;
}
