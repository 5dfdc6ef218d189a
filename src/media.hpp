// WebRTC and media streams for the main window, and its permission requests bound to the start host.
#pragma once
#include <optional>
#include <string>

#include "framework/app.hpp"

namespace kelto {

// Turns WebRTC and media streams on; with mock_devices, WebKit's mock camera and microphone.
void enable_media_capture(WebKitWebView* view, bool mock_devices);

// Connects the permission handler with its own copy of start_host.
fw::NativeWebviewFn bind_permission_requests(std::optional<std::string> start_host);

// Whether the page at address is on start_host (hosts only; scheme and port are not compared).
bool page_on_start_host(const char* address, const std::optional<std::string>& start_host);

}  // namespace kelto
