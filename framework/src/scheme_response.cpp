/*
 * Connects custom URI schemes on the app's WebKit context to their handlers and builds the
 * responses. register_scheme stores the handler as callback data; on_request gets it back for each
 * request, and the handler is expected to answer through finish_request. on_request answers by
 * itself only when the core is gone (503) or the handler throws a standard exception (500).
 */
#include "scheme_response.hpp"

#include <libsoup/soup.h>

#include <cstdio>
#include <exception>
#include <string>

#include "core.hpp"
#include "gobject_ptr.hpp"

namespace fw {

namespace {

constexpr const char* TEXT = "text/plain; charset=utf-8";

struct SchemeData {
    // Weak because the core holds the web context, which holds this data: a strong reference would
    // be a cycle that keeps the core alive.
    std::weak_ptr<AppCore> core;
    SchemeHandler handler;
};

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& scheme = *static_cast<SchemeData*>(data);
    try {
        // The locked pointer keeps the core alive until the handler returns.
        auto core = scheme.core.lock();
        if (!core) {
            finish_request(request, 503, TEXT, "the application is gone");
            return;
        }
        scheme.handler(core, request);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s request failed: %s\n", webkit_uri_scheme_request_get_scheme(request), e.what());
        finish_request(request, 500, TEXT, "internal error");
    }
}

}  // namespace

void register_scheme(const std::shared_ptr<AppCore>& core, std::string_view scheme, SchemeHandler handler) {
    WebKitWebContext* context = core->web_context.get();
    std::string name(scheme);
    webkit_web_context_register_uri_scheme(context, name.c_str(), on_request,
                                           to_user_data(std::make_unique<SchemeData>(SchemeData{core, handler})),
                                           c_release<SchemeData>);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          name.c_str());
}

void finish_request(WebKitURISchemeRequest* request, int status, const char* content_type, std::string_view body,
                    std::string_view cors_origin) {
    // g_bytes_new copies the body, so the caller's view need only last for this call.
    GBytesPtr bytes{g_bytes_new(body.data(), body.size())};
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), gint64(body.size())));
    webkit_uri_scheme_response_set_status(response.get(), guint(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    if (!cors_origin.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        // The copy supplies the terminating null that a string_view does not promise.
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(cors_origin).c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace fw
