// The application's command names as its access tables must know them: the names its
// dispatcher answers, then the three that the permissions admit without an answer.
#pragma once
#include <array>
#include <string_view>

namespace context_test {

inline constexpr std::array<std::string_view, 20> COMMAND_SET = {
    "tts_stop",
    "tts_speak",
    "tts_available",
    "kelto_gate_open",
    "kelto_gate_show",
    "kelto_app_ready",
    "kelto_window_ctl",
    "kelto_open_window",
    "kelto_open_app_window",
    "kelto_update_begin",
    "kelto_update_chunk",
    "kelto_update_install",
    "kelto_signin_state",
    "kelto_signin_mint",
    "kelto_signin_share",
    "kelto_signin_forget",
    "kelto_signin_forget_here",
    "zorv_devtools",
    "zorv_private_window",
    "zorv_set_options",
};

}  // namespace context_test
