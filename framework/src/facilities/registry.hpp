// The framework's built-in facilities, reached as "plugin:<facility>|<command>".
#pragma once
#include <string_view>

#include "framework/ipc.hpp"

namespace fw::facilities {

// Runs command of facility for request and answers it; false when the facility does not offer it.
bool dispatch(std::string_view facility, std::string_view command, InvokeRequest& request);

bool handle_app(std::string_view command, InvokeRequest& request);
bool handle_event(std::string_view command, InvokeRequest& request);
bool handle_path(std::string_view command, InvokeRequest& request);
bool handle_resources(std::string_view command, InvokeRequest& request);
bool handle_webview(std::string_view command, InvokeRequest& request);
bool handle_window(std::string_view command, InvokeRequest& request);

// A page listener in the caller's window (arguments `event`, and `id` to remove); shared by the
// event facility and the app facility's listener commands.
Result<Json> listen_in_caller(const InvokeRequest& request);
Result<Json> unlisten_in_caller(const InvokeRequest& request);

// Answers body's result (a value or its error) for request.
template <class F>
bool answer(InvokeRequest& request, F&& body) {
    request.respond(body());
    return true;
}

}  // namespace fw::facilities
