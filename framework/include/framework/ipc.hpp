// One call of a command through the bridge, its arguments and its answer.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/app.hpp"

namespace fw {

// Answers one call exactly once, from any thread; the web request is finished on the main
// thread. A second answer is ignored.
class Responder {
public:
    virtual ~Responder() = default;
    void respond(base::Result<Json> answer);

protected:
    virtual void finish(base::Result<Json> answer) = 0;

private:
    std::once_flag once_;
};

struct InvokeRequest {
    std::string command;                               // as the page sent it
    std::variant<Json, std::vector<uint8_t>> payload;  // a JSON object, or a raw byte body
    std::string webview_label;
    std::optional<std::string> window_label;  // window holding the calling web view
    std::string origin;                       // the caller's origin
    App app;
    std::shared_ptr<Responder> responder;

    void respond(base::Result<Json> answer) const { responder->respond(std::move(answer)); }
};

// The window that holds the calling web view.
base::Result<Window> window_of_caller(const InvokeRequest& request);

// Reading one argument by key. Required: absent fails; optional: absent or null is none.
// A wrong JSON type fails with the JSON reader's message. Errors read
// "invalid args `{key}` for command `{command}`: {detail}".
template <class T>
base::Result<T> command_arg(const InvokeRequest& request, std::string_view key);
template <class T>
base::Result<std::optional<T>> command_arg_optional(const InvokeRequest& request, std::string_view key);
// Supported T: std::string, std::string_view (into the request's arguments: valid while the
// request is), double, float, uint64_t, int64_t, bool, Json.

// Move an asynchronous body, request and all, onto the application's worker pool (the default
// pool for a request of no application). A body that waits for a blocking job should not hold
// its worker: it can keep the responder and answer from the job's completion.
void spawn_command(InvokeRequest request, std::function<void(InvokeRequest&)> body);

}  // namespace fw
