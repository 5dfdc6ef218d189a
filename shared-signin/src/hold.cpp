#include "shared_signin/hold.hpp"

#include "shared_signin/vault.hpp"

namespace shared_signin {

std::expected<LockHold, DeviceLockError> LockHold::take(SigninContext& context) {
    auto lock = acquire_device_lock(context.dir, context.lock_wait);
    if (!lock) return std::unexpected(std::move(lock.error()));
    return LockHold(context, std::move(*lock));
}

base::Result<bool> LockHold::store_rotated(std::string_view refreshed, const SharedRecord& rotated) {
    const LockStep step;
    if (!step.begun()) return false;  // the process is ending: nothing new starts
    const std::string text = shared_record_json(rotated);
    base::Result<void> stored;
    if (!write([&] { stored = store_shared_record(context_->vault, text); })) {
        // The server has already replaced the token the store holds: dropping the new one would
        // sign out every app. Someone removed our lock (a peer releasing by path, or one that took
        // it as stale), so take it again and store only over the record that was refreshed.
        if (auto again = acquire_device_lock(context_->dir, context_->lock_wait)) lock_ = std::move(*again);
        const auto current = load_shared_record(context_->vault);
        if (!current) return std::unexpected(current.error());
        if (!*current || (*current)->refresh_token != refreshed) return false;
        stored = store_shared_record(context_->vault, text);
    }
    if (!stored) return std::unexpected(std::move(stored.error()));
    return true;
}

}  // namespace shared_signin
