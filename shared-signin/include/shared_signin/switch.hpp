// The feature switch. Nothing is cached: every call re-reads the environment.
#pragma once

namespace shared_signin {

// False only when KELTO_SHARED_SIGNIN, trimmed of Unicode white space, is exactly "0".
bool shared_signin_enabled();

}  // namespace shared_signin
