// The command dispatcher: the program's own commands by exact name.
#pragma once
#include <optional>
#include <string_view>

#include "framework/ipc.hpp"

namespace kelto {

enum class CommandRun { Sync, Async };

struct CommandEntry {
    std::string_view name;
    CommandRun run;
    void (*body)(fw::InvokeRequest&);
};

// The entry for name, matched byte for byte; none for a name this program does not answer.
std::optional<CommandEntry> find_command(std::string_view name);

// True when it took the request (a synchronous body has answered it, an asynchronous one is on
// its way); false leaves the answer "Command {} not found" to the framework.
bool invoke_handler(fw::InvokeRequest& request);

}  // namespace kelto
