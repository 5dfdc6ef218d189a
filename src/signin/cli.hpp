// The command-line sign-in actions: each prints one line and ends the process.
#pragma once
#include <span>
#include <string_view>

namespace kelto {

inline constexpr std::string_view FLAG_SIGNIN_STATE = "--kelto-signin-state";
inline constexpr std::string_view FLAG_SIGNOUT = "--kelto-signout";

enum class SigninAction { None, State, Signout };

// Searches every argument, the program name included, for an exact flag; the state flag wins.
SigninAction find_signin_action(std::span<const std::string_view> args);

// "shared sign-in: signed in" or "... signed out" on standard output; exit code 0.
[[noreturn]] void cli_signin_state();

// Signs out everywhere: "shared sign-in: signed out (record removed | no record)" on standard
// output and exit code 0, or "shared sign-in: sign-out failed (busy | no-vault)" on standard
// error and exit code 2.
[[noreturn]] void cli_signout();

}  // namespace kelto
