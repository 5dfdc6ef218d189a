#include "core.hpp"
#include "facilities/facility.hpp"
#include "page_listeners.hpp"

namespace fw::facilities {

namespace {

base::Result<std::string> event_name(const InvokeRequest& request) {
    auto name = command_arg<std::string>(request, "event");
    if (name && name->empty()) return base::fail("the event name must not be empty");
    return name;
}

}  // namespace

// A page listener lives in the caller's window until unlisten or the next document.
base::Result<Json> listen_in_caller(const InvokeRequest& request) {
    auto window = window_of_caller(request);
    if (!window) return base::fail(window.error());
    auto name = event_name(request);
    if (!name) return base::fail(name.error());
    return add_page_listener(*request.app.core(), window->label(), std::move(*name));
}

base::Result<Json> unlisten_in_caller(const InvokeRequest& request) {
    auto window = window_of_caller(request);
    if (!window) return base::fail(window.error());
    auto name = event_name(request);
    if (!name) return base::fail(name.error());
    auto id = command_arg<uint64_t>(request, "id");
    if (!id) return base::fail(id.error());
    remove_page_listener(*request.app.core(), window->label(), *id);
    return nullptr;
}

namespace {

base::Result<Json> emit(const InvokeRequest& request) {
    auto name = event_name(request);
    if (!name) return base::fail(name.error());
    auto payload = command_arg_optional<Json>(request, "payload");
    if (!payload) return base::fail(payload.error());
    auto sent = request.app.emit(*name, payload->value_or(nullptr));
    if (!sent) return base::fail(sent.error());
    return nullptr;
}

base::Result<Json> emit_to(const InvokeRequest& request) {
    auto target = command_arg<std::string>(request, "target");
    if (!target) return base::fail(target.error());
    auto name = event_name(request);
    if (!name) return base::fail(name.error());
    auto payload = command_arg_optional<Json>(request, "payload");
    if (!payload) return base::fail(payload.error());
    auto sent = request.app.emit_to(*target, *name, payload->value_or(nullptr));
    if (!sent) return base::fail(sent.error());
    return nullptr;
}

constexpr Command COMMANDS[] = {
    {"listen", true, listen_in_caller},
    {"unlisten", true, unlisten_in_caller},
    {"emit", true, emit},
    {"emit_to", true, emit_to},
};

}  // namespace

constexpr Facility EVENT{"event", COMMANDS};

}  // namespace fw::facilities
