#include "dispatcher.hpp"

#include <array>

#include "commands/app_instance.hpp"
#include "commands/gate.hpp"
#include "commands/open_window.hpp"
#include "commands/request.hpp"
#include "commands/speech.hpp"
#include "commands/update.hpp"
#include "commands/window_ctl.hpp"
#include "signin/commands.hpp"

namespace kelto {

namespace {

constexpr auto Sync = CommandRun::Sync;
constexpr auto Async = CommandRun::Async;

// What Parse makes of a call, e.g. base::Result<TtsSpeakArgs>.
template <auto Parse>
using ArgsOf = typename std::invoke_result_t<decltype(Parse), const fw::InvokeRequest&>::value_type;

template <auto Parse>
std::optional<std::string> read_failure(const fw::InvokeRequest& request) {
    auto args = Parse(request);
    if (args) return std::nullopt;
    return std::move(args.error());
}

template <auto Parse, auto Body>
void handle(fw::InvokeRequest& request) {
    using Args = ArgsOf<Parse>;
    if constexpr (std::is_invocable_v<decltype(Body), fw::InvokeRequest&, const fw::Window&, const Args&>) {
        // The calling window is the first argument such a body reads.
        const auto window = fw::window_of_caller(request);
        if (!window) return request.respond(base::fail(window.error()));
        const auto args = Parse(request);
        if (!args) return request.respond(base::fail(args.error()));
        Body(request, *window, *args);
    } else {
        const auto args = Parse(request);
        if (!args) return request.respond(base::fail(args.error()));
        Body(request, *args);
    }
}

// A row from the command's argument parser and its body.
template <auto Parse, auto Body>
constexpr CommandEntry command(std::string_view name, CommandRun run) {
    return {name, run, read_failure<Parse>, handle<Parse, Body>};
}

constexpr std::array<CommandEntry, 17> COMMANDS = {{
    command<parse_no_args, tts_stop>("tts_stop", Sync),
    command<parse_tts_speak, tts_speak>("tts_speak", Sync),
    command<parse_no_args, tts_available>("tts_available", Sync),
    command<parse_no_args, kelto_gate_open>("kelto_gate_open", Sync),
    command<parse_no_args, kelto_gate_open>("kelto_gate_show", Sync),
    command<parse_no_args, kelto_app_ready>("kelto_app_ready", Sync),
    command<parse_window_ctl, kelto_window_ctl>("kelto_window_ctl", Async),
    command<parse_open_window, kelto_open_window>("kelto_open_window", Async),
    command<parse_open_app_window, kelto_open_app_window>("kelto_open_app_window", Sync),
    command<parse_update_begin, kelto_update_begin>("kelto_update_begin", Sync),
    command<parse_update_chunk, kelto_update_chunk>("kelto_update_chunk", Sync),
    command<parse_no_args, kelto_update_install>("kelto_update_install", Sync),
    command<parse_no_args, kelto_signin_state>("kelto_signin_state", Sync),
    command<parse_signin_mint, kelto_signin_mint>("kelto_signin_mint", Async),
    command<parse_signin_share, kelto_signin_share>("kelto_signin_share", Async),
    command<parse_no_args, kelto_signin_forget>("kelto_signin_forget", Async),
    command<parse_no_args, kelto_signin_forget_here>("kelto_signin_forget_here", Async),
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

std::span<const CommandEntry> command_table() { return COMMANDS; }

std::optional<CommandEntry> find_command(std::string_view name) {
    for (const auto& entry : COMMANDS)
        if (entry.name == name) return entry;
    return std::nullopt;
}

bool invoke_handler(fw::InvokeRequest& request) {
    const auto entry = find_command(request.command);
    if (!entry) return false;
    if (entry->run == CommandRun::Sync)
        entry->handle(request);
    else
        fw::spawn_command(std::move(request), entry->handle);
    return true;
}

}  // namespace kelto
