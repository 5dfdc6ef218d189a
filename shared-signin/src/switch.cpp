/*
 * Shared sign-in stays on unless KELTO_SHARED_SIGNIN, once trimmed, is exactly "0"; "false" leaves
 * it on.
 */
#include "shared_signin/switch.hpp"

#include "base/env.hpp"
#include "base/utf8.hpp"

namespace shared_signin {

bool shared_signin_enabled() {
    const auto value = base::env_text("KELTO_SHARED_SIGNIN");
    return !value || base::trim_white_space(*value) != "0";
}

}  // namespace shared_signin
