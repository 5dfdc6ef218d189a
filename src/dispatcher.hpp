// The command dispatcher: the program's own commands by exact name.
#pragma once
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/ipc.hpp"

namespace kelto {

enum class CommandRun { Sync, Async };

// One command: its name, how it runs, and what its declared arguments make of a call. handle
// reads the arguments (the calling window first, for a body that takes it), answers the first
// read that fails, else runs the body with them; read_failure reads only the JSON arguments and
// gives the text that failure would answer, none when every one of them reads.
struct CommandEntry {
    std::string_view name;
    CommandRun run;
    std::optional<std::string> (*read_failure)(const fw::InvokeRequest&);
    void (*handle)(fw::InvokeRequest&);
};

// Granted by the permission manifest like the others, but no body answers them: an admitted call
// of one gets "Command {} not found", as for any name nothing answers, not an access refusal.
inline constexpr std::array<std::string_view, 3> GRANTED_UNANSWERED = {"zorv_devtools", "zorv_private_window",
                                                                       "zorv_set_options"};

// Every name the permission manifest grants: the table's, then GRANTED_UNANSWERED.
std::span<const std::string_view> granted_command_names();

// The table of our own commands, in its order; what dispatch and the permission manifest use.
std::span<const CommandEntry> command_table();

// The entry for name in the table, matched byte for byte; none for a name this program does
// not answer.
std::optional<CommandEntry> find_command(std::string_view name);

// True when it took the request (a synchronous body has answered it, an asynchronous one is on
// its way); false leaves the answer "Command {} not found" to the framework.
bool invoke_handler(fw::InvokeRequest& request);

}  // namespace kelto
