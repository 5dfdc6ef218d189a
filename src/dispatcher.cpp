#include "dispatcher.hpp"

#include <array>

#include "commands/app_instance.hpp"
#include "commands/gate.hpp"
#include "commands/open_window.hpp"
#include "commands/speech.hpp"
#include "commands/update.hpp"
#include "commands/window_ctl.hpp"
#include "signin/commands.hpp"

namespace kelto {

namespace {

constexpr auto Sync = CommandRun::Sync;
constexpr auto Async = CommandRun::Async;

constexpr std::array<CommandEntry, 17> COMMANDS = {{
    {"tts_stop", Sync, tts_stop},
    {"tts_speak", Sync, tts_speak},
    {"tts_available", Sync, tts_available},
    {"kelto_gate_open", Sync, kelto_gate_open},
    {"kelto_gate_show", Sync, kelto_gate_open},
    {"kelto_app_ready", Sync, kelto_app_ready},
    {"kelto_window_ctl", Async, kelto_window_ctl},
    {"kelto_open_window", Async, kelto_open_window},
    {"kelto_open_app_window", Sync, kelto_open_app_window},
    {"kelto_update_begin", Sync, kelto_update_begin},
    {"kelto_update_chunk", Sync, kelto_update_chunk},
    {"kelto_update_install", Sync, kelto_update_install},
    {"kelto_signin_state", Sync, kelto_signin_state},
    {"kelto_signin_mint", Async, kelto_signin_mint},
    {"kelto_signin_share", Async, kelto_signin_share},
    {"kelto_signin_forget", Async, kelto_signin_forget},
    {"kelto_signin_forget_here", Async, kelto_signin_forget_here},
}};

// The permission manifest's names come from the same table.
constexpr auto GRANTED = [] {
    std::array<std::string_view, COMMANDS.size() + GRANTED_UNANSWERED.size()> names{};
    size_t i = 0;
    for (const auto& entry : COMMANDS) names[i++] = entry.name;
    for (auto name : GRANTED_UNANSWERED) names[i++] = name;
    return names;
}();

}  // namespace

std::span<const std::string_view> granted_command_names() { return GRANTED; }

std::optional<CommandEntry> find_command(std::string_view name) {
    for (const auto& entry : COMMANDS)
        if (entry.name == name) return entry;
    return std::nullopt;
}

bool invoke_handler(fw::InvokeRequest& request) {
    const auto entry = find_command(request.command);
    if (!entry) return false;
    if (entry->run == CommandRun::Sync)
        entry->body(request);
    else
        fw::spawn_command(std::move(request), entry->body);
    return true;
}

}  // namespace kelto
