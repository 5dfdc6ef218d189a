#include "shared_signin/signout.hpp"

#include "shared_signin/dir.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/vault.hpp"

namespace shared_signin {

SigninError signin_error_of(NetError error) {
    switch (error) {
    case NetError::Refused: return SigninError::refused();
    case NetError::Offline: return SigninError::unavailable();
    case NetError::BadReply: break;
    }
    return SigninError::bad_reply();
}

std::expected<bool, SigninError> forget_shared_signin(SigninContext& context) {
    auto lock = acquire_device_lock(context.dir, context.lock_wait);
    if (!lock) return std::unexpected(SigninError::busy());
    // After every call that can wait the lock must still be ours; a lost one stops the sign-out.
    const auto record = load_shared_record(context.vault);
    if (!lock->refresh()) return std::unexpected(SigninError::busy());
    if (!record) return std::unexpected(SigninError::no_vault());
    if (*record) {
        logout_everywhere(context.http, (*record)->refresh_token);
        if (!lock->refresh()) return std::unexpected(SigninError::busy());
    }
    std::expected<void, std::string> deleted;
    if (!lock->write_while_held([&] { deleted = delete_shared_record(context.vault); }))
        return std::unexpected(SigninError::busy());
    if (!deleted) return std::unexpected(SigninError::no_vault());
    if (!lock->write_while_held([&] { write_signed_out_at(context.dir); })) return std::unexpected(SigninError::busy());
    lock->release();
    return record->has_value();
}

}  // namespace shared_signin
