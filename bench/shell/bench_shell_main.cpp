// kelto-lumo-bench: the shell, plus a "ktbare" scheme that reads the request body to its end and
// answers a small JSON object, the least any fetch-based transport does.
#include <cstdio>
#include <memory>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "shell.hpp"

namespace {

constexpr char BARE_SCHEME[] = "ktbare";
constexpr char ANSWER[] = "{\"ok\":true}";

template <class T>
struct Unref {
    void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref<T>>;

void answer_bare(WebKitURISchemeRequest* request, gpointer) {
    if (Owned<GInputStream> body{webkit_uri_scheme_request_get_http_body(request)}) {
        char buffer[64 * 1024];
        while (g_input_stream_read(body.get(), buffer, sizeof buffer, nullptr, nullptr) > 0) {
        }
    }
    Owned<GInputStream> stream{g_memory_input_stream_new_from_data(ANSWER, sizeof ANSWER - 1, nullptr)};
    Owned<WebKitURISchemeResponse> response{webkit_uri_scheme_response_new(stream.get(), sizeof ANSWER - 1)};
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    const char* origin = soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Origin");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin ? origin : "*");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The shell's web context is private to the framework; it shows itself when its first web
// process starts, which is before the first load.
gboolean on_first_web_process(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* context = WEBKIT_WEB_CONTEXT(g_value_get_object(&values[0]));
    webkit_web_context_register_uri_scheme(context, BARE_SCHEME, answer_bare, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          BARE_SCHEME);
    return FALSE;  // once
}

}  // namespace

int main(int argc, char** argv) {
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT));
    const guint signal = g_signal_lookup("initialize-web-extensions", WEBKIT_TYPE_WEB_CONTEXT);
    if (signal == 0) {
        std::fprintf(stderr, "kelto-lumo-bench: no web-extensions signal to hook\n");
        return 1;
    }
    g_signal_add_emission_hook(signal, 0, on_first_web_process, nullptr, nullptr);
    kelto::shell_main(argc, argv);
}
