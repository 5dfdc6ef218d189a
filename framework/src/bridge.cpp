// The command bridge: page fetch() POSTs on the bridge scheme, checked and dispatched on the
// main thread.
#include <libsoup/soup.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "bridge.hpp"
#include "core.hpp"
#include "facilities/facility.hpp"
#include "framework/ipc.hpp"
#include "framework/main_thread.hpp"
#include "framework/schemes.hpp"
#include "json_fast.hpp"
#include "json_text.hpp"
#include "scheme_response.hpp"
#include "window.hpp"

namespace fw {

namespace {

constexpr const char* TEXT = "text/plain; charset=utf-8";
constexpr std::string_view PLUGIN_PREFIX = "plugin:";

// Compares in time independent of where the texts differ.
bool same_secret(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

// The web request's response: 200 with the JSON of a value, 400 with the text of a failure.
void finish_with_result(WebKitURISchemeRequest* request, std::string_view origin, const base::Result<Json>& result) {
    if (result)
        finish_request(request, 200, "application/json", dump_json(*result), origin);
    else
        finish_request(request, 400, TEXT, result.error(), origin);
}

// Holds the web request until the answer; the request is only ever touched on the main thread.
class BridgeResponder final : public Responder {
public:
    BridgeResponder(WebKitURISchemeRequest* request, std::string origin, std::string command)
        : request_(std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(retain(request))),
          origin_(std::move(origin)),
          command_(std::move(command)) {}

    ~BridgeResponder() override {
        // A handler that took the call and dropped it must not leave the page waiting forever.
        if (!answered_.exchange(true)) deliver(base::fail("command " + command_ + " was dropped without an answer"));
    }

protected:
    void finish(base::Result<Json> result) override {
        answered_ = true;
        deliver(std::move(result));
    }

private:
    void deliver(base::Result<Json> result) {
        if (on_main_thread()) {
            finish_with_result(request_->get(), origin_, result);
            request_->reset();
            return;
        }
        auto request = request_;
        if (!send_to_main_thread([request, origin = origin_, result = std::move(result)] {
                finish_with_result(request->get(), origin, result);
                request->reset();
            }))
            (void)request->release();  // the loop is gone: never finalise WebKit objects off its thread
    }

    std::shared_ptr<GObjectPtr<WebKitURISchemeRequest>> request_;
    std::string origin_;
    std::string command_;
    std::atomic<bool> answered_{false};
};

void dispatch(const std::shared_ptr<AppCore>& core, InvokeRequest& request) {
    auto responder = request.responder;
    std::string_view command = request.command;
    try {
        if (command.starts_with(PLUGIN_PREFIX)) {
            auto rest = command.substr(PLUGIN_PREFIX.size());
            auto bar = rest.find('|');
            std::string facility(rest.substr(0, bar));
            std::string name(bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1));
            if (!facilities::dispatch(facility, name, request))
                responder->respond(base::fail("Command " + name + " not found"));
            return;
        }
        std::string whole(command);
        if (!core->invoke || !core->invoke(request)) responder->respond(base::fail("Command " + whole + " not found"));
    } catch (const std::exception& e) {
        responder->respond(base::fail(e.what()));
    }
}

// Bodies are read into one buffer kept on the main thread, and the fast JSON reader keeps its
// own there: large calls one after another (update chunks) reuse them instead of faulting in
// fresh memory for each, which cost more than their transport.
constexpr guint KEPT_SECONDS = 5;

std::string& kept_body() {
    static std::string body;
    return body;
}

void give_back_kept_buffers_later(size_t body_size) {
    static guint timer = 0;
    if (!starts_give_back(body_size, kept_body().capacity(), timer != 0)) return;
    if (timer) g_source_remove(timer);
    timer = g_timeout_add_seconds(
        KEPT_SECONDS,
        +[](gpointer) -> gboolean {
            timer = 0;
            // Assigning an empty string would keep the old allocation.
            std::string().swap(kept_body());
            release_kept_json_reader();
            // After one large free the allocator serves later large pieces from its heap
            // instead of their own mappings, and that heap's free pages stay resident.
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

// The general JSON reader: it decides what the fast one leaves and words every error.
base::Result<Json> read_json(const std::string& body) {
    // Copying and writing a JSON value recurse once per level: a deeper body would overflow the
    // stack of whichever thread handles it.
    bool too_deep = false;
    const auto depth_limit = [&too_deep](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= int(MAX_BODY_DEPTH))
            too_deep = true;
        return !too_deep;
    };
    Json value;
    try {
        value = Json::parse(body, depth_limit);
    } catch (const Json::exception& e) {  // a syntax error, or a number too large for a double
        std::string what = e.what();
        auto end = what.find("] ");  // drop the library's "[json.exception...] " tag
        return base::fail("invalid request body: " + (end == std::string::npos ? what : what.substr(end + 2)));
    }
    if (too_deep)
        return base::fail("invalid request body: nested deeper than " + std::to_string(MAX_BODY_DEPTH) + " levels");
    return value;
}

}  // namespace

base::Result<void> read_body(GInputStream* stream, size_t expected, std::string& body) {
    body.clear();
    if (!stream) return {};
    // Read straight into the buffer the JSON reader parses in place: no copy, no regrowth when
    // the length was announced.
    constexpr size_t STEP = size_t{64} * 1024;
    body.reserve((expected ? std::min(expected, MAX_BODY_BYTES) + 1 : STEP) + FAST_READ_PADDING);
    for (;;) {
        if (body.capacity() - body.size() < FAST_READ_PADDING + 1) body.reserve(2 * body.capacity() + STEP);
        const size_t old = body.size();
        const size_t room = std::min(body.capacity() - old - FAST_READ_PADDING, MAX_BODY_BYTES + 1 - old);
        GError* raw = nullptr;
        gssize n = 0;
        body.resize_and_overwrite(old + room, [&](char* data, size_t) {
            n = g_input_stream_read(stream, data + old, room, nullptr, &raw);
            return old + (n > 0 ? size_t(n) : 0);
        });
        GErrorPtr error(raw);
        if (n < 0) return base::fail(std::string("invalid request body: ") + (error ? error->message : "read failed"));
        if (n == 0) return {};
        if (body.size() > MAX_BODY_BYTES) return base::fail("request body too large");
    }
}

std::optional<Refusal> check_transport(const char* method, const char* key, const char* origin,
                                       std::string_view expected_key) {
    if (!method || std::strcmp(method, "POST") != 0) return Refusal{405, "method not allowed"};
    if (!key || !same_secret(key, expected_key)) return Refusal{403, "invalid invoke key"};
    if (!origin) return Refusal{403, "missing origin"};
    return std::nullopt;
}

std::optional<Refusal> check_body_type(const char* media_type) {
    if (!media_type) return Refusal{400, "invalid request body: no content type"};
    if (g_ascii_strcasecmp(media_type, "application/json") != 0 &&
        g_ascii_strcasecmp(media_type, "application/octet-stream") != 0)
        return Refusal{400, std::string("invalid request body: unsupported content type ") + media_type};
    return std::nullopt;
}

bool starts_give_back(size_t body_size, size_t kept_capacity, bool counting) {
    return body_size > KEPT_BYTES || (kept_capacity > KEPT_BYTES && !counting);
}

bool is_local_origin(std::string_view origin) {
    auto colon = origin.find("://");
    if (colon == std::string_view::npos) return false;
    auto scheme = origin.substr(0, colon);
    for (auto local : LOCAL_SCHEMES)
        if (scheme == local) return true;
    return false;
}

std::optional<std::string> command_from_path(const char* path) {
    GCharPtr decoded{path && path[0] == '/' ? g_uri_unescape_string(path + 1, nullptr) : nullptr};
    if (!decoded || !*decoded) return std::nullopt;
    return std::string(decoded.get());
}

base::Result<std::variant<Json, std::vector<uint8_t>>> parse_payload(const char* content_type,
                                                                     const std::string& body) {
    if (content_type && g_ascii_strcasecmp(content_type, "application/octet-stream") == 0)
        return std::vector<uint8_t>(body.begin(), body.end());
    if (content_type && g_ascii_strcasecmp(content_type, "application/json") != 0)
        return base::fail(std::string("invalid request body: unsupported content type ") + content_type);
    if (body.empty()) return Json::object();
    auto fast = fast_read_json_kept(body, MAX_BODY_DEPTH);
    auto value = fast ? base::Result<Json>(std::move(*fast)) : read_json(body);
    if (!value) return base::fail(value.error());
    if (!value->is_object()) return base::fail("invalid request body: expected a JSON object");
    return std::move(*value);
}

void serve_bridge(const std::shared_ptr<AppCore>& core, WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin_header = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    std::string_view origin = origin_header ? origin_header : "";

    const char* key = headers ? soup_message_headers_get_one(headers, INVOKE_KEY_HEADER.data()) : nullptr;
    if (auto refusal = check_transport(webkit_uri_scheme_request_get_http_method(request), key, origin_header,
                                       core->invoke_key)) {
        finish_request(request, refusal->status, TEXT, refusal->text, origin);
        return;
    }
    // Before anything touches the body: WebKit crashes reading some bodies (see check_body_type).
    if (auto refusal = check_body_type(headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr)) {
        finish_request(request, refusal->status, TEXT, refusal->text, origin);
        return;
    }

    auto decoded = command_from_path(webkit_uri_scheme_request_get_path(request));
    if (!decoded) {
        finish_request(request, 400, TEXT, "invalid command name", origin);
        return;
    }
    std::string command = std::move(*decoded);

    const char* label = window_label_of(webkit_uri_scheme_request_get_web_view(request));
    std::string_view window_label = label ? label : "";
    std::optional<std::string> refusal;
    {
        std::lock_guard lock(core->access_mutex);
        refusal = acl::check_call(core->context.access,
                                  {command, window_label, window_label, is_local_origin(origin), origin});
    }
    if (refusal) {
        finish_request(request, 403, TEXT, *refusal, origin);
        return;
    }

    auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
    std::string& body = kept_body();
    auto read = read_body(stream.get(), headers ? size_t(soup_message_headers_get_content_length(headers)) : 0, body);
    give_back_kept_buffers_later(body.size());
    if (!read) {
        finish_request(request, read.error() == "request body too large" ? 413 : 400, TEXT, read.error(), origin);
        return;
    }
    auto payload = parse_payload(headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr, body);
    if (!payload) {
        finish_request(request, 400, TEXT, payload.error(), origin);
        return;
    }

    InvokeRequest call{
        .command = command,
        .payload = std::move(*payload),
        .webview_label = std::string(window_label),
        .window_label = label ? std::optional<std::string>(label) : std::nullopt,
        .origin = std::string(origin),
        .app = App(core),
        .responder = std::make_shared<BridgeResponder>(request, std::string(origin), command),
    };
    dispatch(core, call);
}

}  // namespace fw
