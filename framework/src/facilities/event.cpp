#include "core.hpp"
#include "facilities/facility.hpp"
#include "page_listeners.hpp"

namespace fw::facilities {

base::Result<EventArgs> read_event_args(const InvokeRequest& request, std::string_view command) {
    EventArgs args;
    if (command == "emit_to") {
        auto target = command_arg<std::string>(request, "target");
        if (!target) return base::fail(target.error());
        args.target = std::move(*target);
    }
    auto name = command_arg<std::string>(request, "event");
    if (!name) return base::fail(name.error());
    if (name->empty()) return base::fail("the event name must not be empty");
    args.event = std::move(*name);
    if (command == "unlisten") {
        auto id = command_arg<uint64_t>(request, "id");
        if (!id) return base::fail(id.error());
        args.id = *id;
    }
    if (command == "emit" || command == "emit_to") {
        auto payload = command_arg_optional<Json>(request, "payload");
        if (!payload) return base::fail(payload.error());
        args.payload = std::move(*payload);
    }
    return args;
}

// A page listener lives in the caller's window until unlisten or the next document.
base::Result<Json> listen_in_caller(const InvokeRequest& request) {
    auto window = window_of_caller(request);
    if (!window) return base::fail(window.error());
    auto args = read_event_args(request, "listen");
    if (!args) return base::fail(args.error());
    return add_page_listener(*request.app.core(), window->label(), std::move(args->event));
}

base::Result<Json> unlisten_in_caller(const InvokeRequest& request) {
    auto window = window_of_caller(request);
    if (!window) return base::fail(window.error());
    auto args = read_event_args(request, "unlisten");
    if (!args) return base::fail(args.error());
    remove_page_listener(*request.app.core(), window->label(), args->id);
    return nullptr;
}

namespace {

template <bool ToTarget>
base::Result<Json> emit(const InvokeRequest& request) {
    auto args = read_event_args(request, ToTarget ? "emit_to" : "emit");
    if (!args) return base::fail(args.error());
    auto sent = ToTarget ? request.app.emit_to(*args->target, args->event, args->payload.value_or(nullptr))
                         : request.app.emit(args->event, args->payload.value_or(nullptr));
    if (!sent) return base::fail(sent.error());
    return nullptr;
}

constexpr Command COMMANDS[] = {
    {"listen", true, listen_in_caller},
    {"unlisten", true, unlisten_in_caller},
    {"emit", true, emit<false>},
    {"emit_to", true, emit<true>},
};

}  // namespace

constexpr Facility EVENT{"event", COMMANDS};

}  // namespace fw::facilities
