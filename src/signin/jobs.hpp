// The blocking sign-in jobs: everything that touches the device lock, the secret store and the
// network. Each runs on a blocking-pool thread, builds and drops its own context and writes its
// own log line.
#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "shared_signin/signout.hpp"

namespace kelto {

// Success with a boolean (for mint and share always true; for forget whether a record existed),
// or the job's failure.
using SignInJobOutcome = std::expected<bool, shared_signin::SigninError>;

// Mints a ticket with the page's access token, exchanges it for a client session and stores the
// new record. The token goes out exactly as given; a blank one fails "bad-token" before the lock.
SignInJobOutcome mint_job(const std::filesystem::path& dir, const std::string& access);

// Exchanges the page's ticket for a client session and stores the new record; a blank ticket
// fails "bad-ticket" before the lock.
SignInJobOutcome share_job(const std::filesystem::path& dir, const std::string& ticket);

// Signs out everywhere. With seen, the new stamp is raised into it before the marker is written.
SignInJobOutcome forget_job(const std::filesystem::path& dir, std::atomic<int64_t>* seen = nullptr);

}  // namespace kelto
