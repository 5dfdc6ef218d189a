// The framework's built-in facilities, reached as "plugin:<facility>|<command>". Each facility is
// one table from which both its dispatch and its permission manifest ("core:<facility>") follow.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/acl.hpp"
#include "framework/ipc.hpp"

namespace fw::facilities {

// Answers one call; runs on the main thread.
using Body = base::Result<Json> (*)(const InvokeRequest& request);

struct Command {
    std::string_view name;
    bool by_default;  // in the facility's default set; else a capability grants it by name
    Body body;        // none: the manifest names it, but it is not offered ("not found")
};

struct Facility {
    std::string_view name;
    std::span<const Command> commands;  // the manifest's order: the default set first
};

// Every facility, in the order of the umbrella "core" default set.
std::span<const Facility* const> all();

// Runs command of facility for request and answers it; false when the facility does not offer it.
bool dispatch(std::string_view facility, std::string_view command, InvokeRequest& request);

// "allow-"/"deny-" for every command; the default set grants the by_default ones in order.
acl::PermissionManifest manifest(const Facility& facility);

// The tables, one per file; constant-initialised, so usable before main.
extern const Facility APP, EVENT, IMAGE, MENU, PATH, RESOURCES, TRAY, WEBVIEW, WINDOW;

// The arguments of an event command ("listen", "unlisten", "emit", "emit_to"), read in its order:
// `target` (emit_to), `event` (not empty), `id` (unlisten), `payload` (emit, emit_to; none when
// absent). The first one that cannot be read is the failure.
struct EventArgs {
    std::optional<std::string> target;
    std::string event;
    uint64_t id = 0;
    std::optional<Json> payload;
};
base::Result<EventArgs> read_event_args(const InvokeRequest& request, std::string_view command);

// A page listener in the caller's window (arguments `event`, and `id` to remove); shared by the
// event facility and the app facility's listener commands.
base::Result<Json> listen_in_caller(const InvokeRequest& request);
base::Result<Json> unlisten_in_caller(const InvokeRequest& request);

}  // namespace fw::facilities
