#include "shared_signin/context.hpp"

#include "shared_signin/dir.hpp"
#include "shared_signin/lock.hpp"

namespace shared_signin {

SigninContext SigninContext::build() { return build(signin_dir()); }

SigninContext SigninContext::build(std::filesystem::path dir) {
    return SigninContext{vault_entry_ids(), std::move(dir), LOCK_WAIT, signin_http_client()};
}

}  // namespace shared_signin
