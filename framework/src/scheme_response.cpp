#include "scheme_response.hpp"

#include <libsoup/soup.h>

#include <string>

#include "gobject_ptr.hpp"

namespace fw {

void finish_request(WebKitURISchemeRequest* request, int status, const char* content_type, std::string_view body,
                    std::string_view cors_origin) {
    GBytesPtr bytes{g_bytes_new(body.data(), body.size())};
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), gint64(body.size())));
    webkit_uri_scheme_response_set_status(response.get(), guint(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    if (!cors_origin.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(cors_origin).c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);   // takes ownership
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace fw
