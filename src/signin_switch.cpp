#include "signin_switch.hpp"

#include "env.hpp"
#include "text.hpp"

namespace kelto {

bool shared_signin_enabled() {
    const auto value = env_text("KELTO_SHARED_SIGNIN");
    return !value || trim_white_space(*value) != "0";
}

}  // namespace kelto
