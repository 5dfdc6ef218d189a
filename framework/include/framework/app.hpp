// The application: builder, GUI loop, managed state, windows with one web view each, events.
// Every method may be called from any thread; window work is carried to the main thread.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "framework/context.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace fw {

// Objects keep the order in which their members were written, so answers and event payloads
// reach pages exactly as the code builds them.
using Json = nlohmann::ordered_json;

class App;
class Window;
struct InvokeRequest;

// Answers true when it took the request (and will answer it), false to let the framework
// answer "Command {} not found".
using InvokeHandler = std::function<bool(InvokeRequest&)>;
using SetupHook = std::function<base::Result<void>(App&)>;
using NativeWebviewFn = std::function<void(WebKitWebView*)>;

enum class WindowEventKind { Focused, Moved, Resized, CloseRequested, Destroyed };
struct WindowEvent {
    WindowEventKind kind;
    bool focused = false;  // for Focused: true when the window gained focus, false when it lost it
};
using WindowEventHandler = std::function<void(const WindowEvent&)>;

struct WindowOptions {
    std::string label;
    // Later: the window and its web view are built with nothing loaded, not even a blank page;
    // Window::load gives the first address and shows the window. (A web view already shown when
    // its first load is asked for starts that load markedly later.)
    enum class Source { Remote, Asset, Later } source = Source::Remote;
    std::string url;  // Remote: absolute URL; Asset: path of a packaged file; Later: unused
    std::string title;
    double width = 800, height = 600;  // logical inner size
    std::optional<std::pair<double, double>> min_size;
    std::string init_script;  // main frame, document start; empty for none
    bool drag_drop = true;    // the framework's own drag-and-drop handling
    bool focus = false;       // focus the window and its web view once shown
};

// A handle to a window by label. Operations queue a request to the main thread and answer
// once it was accepted (or at once when called on the main thread); they fail when the
// window is gone or the loop has ended.
class Window {
public:
    const std::string& label() const { return label_; }
    bool exists() const;

    base::Result<void> show() const;
    base::Result<void> set_focus() const;
    base::Result<void> close() const;
    base::Result<void> maximize() const;
    base::Result<void> unmaximize() const;
    base::Result<void> set_fullscreen(bool on) const;
    base::Result<void> set_decorations(bool on) const;
    base::Result<void> set_size(double width, double height) const;  // logical inner size
    base::Result<void> center() const;
    base::Result<void> on_event(WindowEventHandler handler) const;

    // The web view's current address; waits for the main thread's answer.
    base::Result<std::string> url() const;
    base::Result<void> navigate(std::string url) const;
    // Loads a remote address (absolute URL) or a packaged file (its path), as a window's
    // options name its first address.
    base::Result<void> load(WindowOptions::Source source, std::string url) const;
    // Clears every kind of website data of all time; does not wait for the clearing.
    base::Result<void> clear_browsing_data() const;
    // Runs fn with the native web view on the main thread.
    base::Result<void> with_native(NativeWebviewFn fn) const;
    // Runs script in the page's main frame; not awaited.
    base::Result<void> eval(std::string script) const;

    Window(std::shared_ptr<struct AppCore> core, std::string label)
        : core_(std::move(core)), label_(std::move(label)) {}

private:
    std::shared_ptr<struct AppCore> core_;
    std::string label_;
};

class App {
public:
    // Runs the GUI loop on this thread (the one that built the app) until app_exit, or until the
    // last window is closed (code 0 unless exit gave another); answers the loop's exit code.
    int run();
    // Ask the loop to end with code; from any thread. When the loop cannot be reached the
    // process ends at once with that code.
    void exit(int code) const;

    // Managed state: the first value registered for a type stays.
    template <class T>
    void manage(T value) const {
        manage_raw(typeid(T), std::make_shared<T>(std::move(value)));
    }
    template <class T>
    T* state() const {
        return static_cast<T*>(state_raw(typeid(T)));
    }

    base::Result<Window> create_window(WindowOptions options) const;
    std::optional<Window> get_window(std::string_view label) const;
    std::vector<Window> windows() const;

    // Deliver an event to every web view's listeners and to native listeners.
    base::Result<void> emit(std::string_view event, const Json& payload) const;
    base::Result<void> emit_to(std::string_view label, std::string_view event, const Json& payload) const;
    // Native listener, called on the emitting thread; answers its id.
    uint64_t listen(std::string event, std::function<void(const Json&)> handler) const;

    const AppContext& context() const;

    explicit App(std::shared_ptr<struct AppCore> core) : core_(std::move(core)) {}
    const std::shared_ptr<struct AppCore>& core() const { return core_; }

private:
    void manage_raw(std::type_index type, std::shared_ptr<void> value) const;
    void* state_raw(std::type_index type) const;
    std::shared_ptr<struct AppCore> core_;
};

class AppBuilder {
public:
    // Framework defaults: a fresh random invoke key, the framework's page scripts and facilities.
    AppBuilder();
    AppBuilder& invoke_handler(InvokeHandler handler);
    AppBuilder& setup(SetupHook hook);
    // Threads that run asynchronous commands (at least one); one per CPU when not given.
    AppBuilder& worker_threads(size_t count);
    // Creates the GUI loop, the facilities and the application. The setup hook runs once,
    // on the main thread, when the loop is ready; a failing hook is fatal.
    base::Result<App> build(AppContext context);

private:
    InvokeHandler invoke_;
    SetupHook setup_;
    std::optional<size_t> worker_threads_;
};

}  // namespace fw
