// The start-up hand-off: a stored shared record becomes a one-time ticket hand-off address.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared_signin/context.hpp"

namespace shared_signin {

// The newest signed-out-at stamp this process has acted on; 0 at start. Write it only with
// exchange() or raise_stamp() (sequentially consistent).
std::atomic<int64_t>& last_seen_signout();

enum class HandoffFailure : uint8_t { NoRecord, Refused, Offline, Busy, NoVault };

// "no-record", "refused", "offline", "busy", "no-vault".
std::string_view handoff_failure_word(HandoffFailure failure);

struct HandoffRun {
    std::string address;                    // the hand-off address, or a copy of start_address
    std::string line;                       // the log event text, without the "[kelto-signin] " frame
    std::optional<HandoffFailure> failure;  // none on success
};

// The whole run with the given context, printing nothing: sets last_seen_signout() to the marker,
// then under the lock refreshes the stored record, stores the rotated one and mints a ticket. A
// refusal deletes the record. The lock is renewed after every call that can wait; a run that finds it
// lost ends as Busy before its next call or write.
HandoffRun run_signin_handoff(std::string_view start_address, SigninContext& context);
// The same with SigninContext::build().
HandoffRun run_signin_handoff(std::string_view start_address);

// The run with SigninContext::build(); writes its one sign-in log line and answers the window address.
std::string signin_handoff(std::string_view start_address);

}  // namespace shared_signin
