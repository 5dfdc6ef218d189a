// Sign-out everywhere.
#pragma once
#include <atomic>
#include <cstdint>
#include <expected>

#include "shared_signin/context.hpp"
#include "shared_signin/error.hpp"

namespace shared_signin {

// Under the device lock: logs out everywhere at the server when a valid record is stored (its
// outcome ignored), deletes the entry (also an invalid one), writes a new signed-out-at stamp.
// With seen, the stamp is raised into it before the marker is written, so that this process's
// own watch never takes the sign-out for one made elsewhere. Answers whether a valid record
// existed; fails only with Busy (also for a lock lost on the way, before the next write) or
// NoVault. Logs nothing.
std::expected<bool, SigninError> forget_shared_signin(SigninContext& context, std::atomic<int64_t>* seen = nullptr);

}  // namespace shared_signin
