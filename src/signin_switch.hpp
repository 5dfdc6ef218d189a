// The switch that turns the shared sign-in off for this app.
#pragma once

namespace kelto {

// Off only when KELTO_SHARED_SIGNIN, trimmed of white space, is exactly "0". Read on every call.
bool shared_signin_enabled();

}  // namespace kelto
