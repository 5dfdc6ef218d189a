// The command-line sign-in actions: each prints its result and ends the process.
#pragma once

namespace kelto {

[[noreturn]] void cli_signin_state();
[[noreturn]] void cli_signout();

}  // namespace kelto
