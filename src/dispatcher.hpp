// The command dispatcher: the program's own commands by exact name.
#pragma once
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "framework/ipc.hpp"

namespace kelto {

enum class CommandRun { Sync, Async };

struct CommandEntry {
    std::string_view name;
    CommandRun run;
    void (*body)(fw::InvokeRequest&);
};

// Granted by the permission manifest like the others, but no body answers them: an admitted call
// of one gets "Command {} not found", as for any name nothing answers, not an access refusal.
inline constexpr std::array<std::string_view, 3> GRANTED_UNANSWERED = {"zorv_devtools", "zorv_private_window",
                                                                       "zorv_set_options"};

// Every name the permission manifest grants: the table's, then GRANTED_UNANSWERED.
std::span<const std::string_view> granted_command_names();

// The entry for name in the table of our own commands (name, how it runs, its body), matched
// byte for byte; none for a name this program does not answer.
std::optional<CommandEntry> find_command(std::string_view name);

// True when it took the request (a synchronous body has answered it, an asynchronous one is on
// its way); false leaves the answer "Command {} not found" to the framework.
bool invoke_handler(fw::InvokeRequest& request);

}  // namespace kelto
