#include "shared_signin/handoff.hpp"

#include "shared_signin/hold.hpp"
#include "shared_signin/log.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/url.hpp"
#include "shared_signin/vault.hpp"

namespace shared_signin {
namespace {

std::atomic<int64_t> g_last_seen_signout{0};

// Steps under the lock; the caller releases it. After every call that can wait the lock is
// renewed, and a lost lock ends the run as Busy before anything more is sent or written, except
// for the rotated token, which the store keeps whenever the record was not changed meanwhile.
std::expected<std::string, HandoffFailure> hand_off(std::string_view start_address, SigninContext& context,
                                                    LockHold& hold) {
    const auto busy = std::unexpected(HandoffFailure::Busy);
    const auto loaded = hold.call([&] { return load_shared_record(context.vault); });
    if (!loaded) return busy;
    if (!*loaded) return std::unexpected(HandoffFailure::NoVault);
    if (!**loaded) return std::unexpected(HandoffFailure::NoRecord);
    const SharedRecord& stored = ***loaded;

    // A refused token is deleted; the outcome of that deletion is ignored.
    auto refused = [&] {
        if (!hold.write([&] { (void)delete_shared_record(context.vault); })) return busy;
        return std::unexpected(HandoffFailure::Refused);
    };

    std::optional<RefreshReply> reply;
    {
        // From the request to the store of its answer: a signal lets this finish.
        const LockStep step;
        if (!step.begun()) return busy;
        auto refreshed = refresh_access(context.http, stored.refresh_token);
        if (!refreshed) {
            if (refreshed.error() != NetError::Refused) return std::unexpected(HandoffFailure::Offline);
            return refused();
        }
        const auto rotated = new_shared_record(stored.user_id, refreshed->refresh_token);
        if (!rotated) return std::unexpected(HandoffFailure::NoVault);
        const auto kept = hold.store_rotated(stored.refresh_token, *rotated);
        if (!kept) return std::unexpected(HandoffFailure::NoVault);
        if (!*kept) return busy;  // another app's record stands; this run hands nothing off
        reply = std::move(*refreshed);
    }

    // Nothing is left to write after a ticket, so a lock lost during its call does not matter.
    const auto ticket = mint_ticket(context.http, reply->token);
    if (!ticket) {
        if (ticket.error() != NetError::Refused) return std::unexpected(HandoffFailure::Offline);
        return refused();
    }
    return session_handoff_url(*ticket, url_path(start_address));
}

}  // namespace

std::atomic<int64_t>& last_seen_signout() { return g_last_seen_signout; }

std::string_view handoff_failure_word(HandoffFailure failure) {
    switch (failure) {
    case HandoffFailure::NoRecord: return "no-record";
    case HandoffFailure::Refused: return "refused";
    case HandoffFailure::Offline: return "offline";
    case HandoffFailure::Busy: return "busy";
    case HandoffFailure::NoVault: break;
    }
    return "no-vault";
}

HandoffRun run_signin_handoff(std::string_view start_address, SigninContext& context) {
    // Sign-outs made before this start are never acted on, whatever the run gives.
    last_seen_signout().exchange(read_signed_out_at(context.dir));

    std::expected<std::string, HandoffFailure> outcome = std::unexpected(HandoffFailure::Busy);
    if (auto hold = LockHold::take(context)) {
        outcome = hand_off(start_address, context, *hold);
        hold->release();
    }
    if (outcome) return {std::move(*outcome), "start: shared session \u2192 ticket hand-off", std::nullopt};
    return {std::string(start_address),
            "start: own sign-in (" + std::string(handoff_failure_word(outcome.error())) + ")", outcome.error()};
}

HandoffRun run_signin_handoff(std::string_view start_address) {
    SigninContext context = SigninContext::build();
    return run_signin_handoff(start_address, context);
}

std::string signin_handoff(std::string_view start_address) {
    HandoffRun run = run_signin_handoff(start_address);
    log_signin_line(run.line);
    return std::move(run.address);
}

}  // namespace shared_signin
