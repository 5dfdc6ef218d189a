// Finishing a custom-scheme request with a complete response (main thread only).
#pragma once
#include <webkit2/webkit2.h>

#include <string_view>

namespace fw {

// Answers with status, content type and body; cors_origin, when not empty, is echoed in
// Access-Control-Allow-Origin.
void finish_request(WebKitURISchemeRequest* request, int status, const char* content_type, std::string_view body,
                    std::string_view cors_origin = {});

}  // namespace fw
