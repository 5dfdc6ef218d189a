#include "shared_signin/signout.hpp"

#include "shared_signin/hold.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/vault.hpp"

namespace shared_signin {

std::expected<bool, SigninError> forget_shared_signin(SigninContext& context, std::atomic<int64_t>* seen) {
    auto hold = LockHold::take(context);
    if (!hold) return std::unexpected(SigninError::busy());
    // A lock lost during a call stops the sign-out before it deletes anything.
    const auto record = hold->call([&] { return load_shared_record(context.vault); });
    if (!record) return std::unexpected(SigninError::busy());
    if (!*record) return std::unexpected(SigninError::no_vault());
    if (**record) {
        logout_everywhere(context.http, (**record)->refresh_token);
        if (!hold->renew()) return std::unexpected(SigninError::busy());
    }
    // The delete and the marker are one write: the running apps are told of every deletion.
    base::Result<void> deleted;
    if (!hold->write([&] {
            deleted = delete_shared_record(context.vault);
            if (deleted) write_signed_out_at(context.dir, seen);
        }))
        return std::unexpected(SigninError::busy());
    if (!deleted) return std::unexpected(SigninError::no_vault());
    hold->release();
    return (*record)->has_value();
}

}  // namespace shared_signin
