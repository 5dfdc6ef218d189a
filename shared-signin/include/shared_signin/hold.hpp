// One action's hold of the device lock, and the one place where work runs under it: after every
// call that can wait the lock is renewed, and every write runs only while the lock is still ours.
#pragma once
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/record.hpp"

namespace shared_signin {

class LockHold {
public:
    // Takes the lock in context.dir, waiting up to context.lock_wait. The context outlives the hold.
    static std::expected<LockHold, DeviceLockError> take(SigninContext& context);

    // Renews the lock after a call that can wait; false when it was lost meanwhile, and the
    // caller stops before it sends or writes anything more.
    bool renew() { return lock_.refresh(); }

    // Runs call (a server call or a secret-store read), then renews the lock; none when the lock
    // was lost meanwhile.
    template <typename Call>
    std::optional<std::invoke_result_t<Call>> call(Call&& call) {
        auto result = std::forward<Call>(call)();
        if (!renew()) return std::nullopt;
        return result;
    }

    // Renews the lock and runs write while it is still ours; false, with write not run, when the
    // lock is lost or the process is ending.
    bool write(const std::function<void()>& write) { return lock_.write_while_held(write); }

    // Stores rotated, whose token the server has just given in place of refreshed. When the lock
    // was lost meanwhile, it is taken again (waiting up to the context's wait) and rotated is stored
    // only while the stored record still holds refreshed; when the wait runs out the comparison
    // alone guards the record. True when stored, false when another app's record (or none) was
    // kept; the store's error text when reading or writing failed. Call inside a LockStep that
    // began before the refresh, so that a signal does not end the process between reply and store.
    base::Result<bool> store_rotated(std::string_view refreshed, const SharedRecord& rotated);

    void release() { lock_.release(); }

private:
    LockHold(SigninContext& context, DeviceLock lock) : context_(&context), lock_(std::move(lock)) {}

    SigninContext* context_;
    DeviceLock lock_;
};

}  // namespace shared_signin
