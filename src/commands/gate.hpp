// The own-page check and the commands that rest on it alone: gate (show the window) and ready.
#pragma once
#include "commands/request.hpp"
#include "framework/ipc.hpp"

namespace kelto {

// The window is "main" and its web view shows an https page on the host of START_ADDRESS.
// Asks the main thread for the current address, so it may run on any thread.
bool is_own_page(const fw::Window& window);

// window is the calling window.
void kelto_gate_open(fw::InvokeRequest& request, const fw::Window& window, const NoArgs&);  // also kelto_gate_show
void kelto_app_ready(fw::InvokeRequest& request, const fw::Window& window, const NoArgs&);

}  // namespace kelto
