// Custom URI schemes on the app's web context and their responses (main thread only).
#pragma once
#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

namespace fw {

struct AppCore;

// Serves one request of a scheme; must finish it.
using SchemeHandler = void (*)(const std::shared_ptr<AppCore>& core, WebKitURISchemeRequest* request);

// Registers scheme, marked secure so https pages may fetch from it. The handler runs while the
// app lives; an exception from it answers 500 instead of reaching WebKit.
void register_scheme(const std::shared_ptr<AppCore>& core, std::string_view scheme, SchemeHandler handler);

// Answers with status, content type and body; cors_origin, when not empty, is echoed in
// Access-Control-Allow-Origin.
void finish_request(WebKitURISchemeRequest* request, int status, const char* content_type, std::string_view body,
                    std::string_view cors_origin = {});

}  // namespace fw
