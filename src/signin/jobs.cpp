#include "signin/jobs.hpp"

#include <optional>
#include <string_view>

#include "base/utf8.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/hold.hpp"
#include "shared_signin/log.hpp"
#include "shared_signin/vault.hpp"

namespace kelto {

namespace {

namespace ss = shared_signin;

struct SignInKind {
    std::string_view event;  // the log lines' first word
    ss::SigninError blank;   // the answer to blank input
    bool mint;               // the input is an access token to mint a ticket with
};

constexpr SignInKind MINT{"mint", ss::SigninError::bad_token(), true};
constexpr SignInKind ADOPT{"adopt", ss::SigninError::bad_ticket(), false};

// Under the held lock: the ticket (minted first when asked) becomes a client session whose user
// id and refresh token are stored as the new record. A lost lock stops the job as "busy" before
// anything more is sent or stored.
std::expected<void, ss::SigninError> store_new_record(ss::SigninContext& context, ss::LockHold& hold,
                                                      const std::string& input, bool mint) {
    const auto busy = std::unexpected(ss::SigninError::busy());
    std::string minted;
    if (mint) {
        auto ticket = hold.call([&] { return ss::mint_ticket(context.http, input); });
        if (!ticket) return busy;
        if (!*ticket) return std::unexpected(ss::signin_error_of(ticket->error()));
        minted = std::move(**ticket);
    }
    // From the exchange to the store of its session: a signal lets this finish.
    const ss::LockStep step;
    if (!step.begun()) return busy;
    const auto session = hold.call([&] { return ss::exchange_ticket(context.http, mint ? minted : input); });
    if (!session) return busy;
    if (!*session) return std::unexpected(ss::signin_error_of(session->error()));
    const auto record = ss::new_shared_record((*session)->user_id, (*session)->refresh_token);
    if (!record) return std::unexpected(ss::SigninError::no_vault());
    base::Result<void> stored;
    const std::string text = ss::shared_record_json(*record);
    if (!hold.write([&] { stored = ss::store_shared_record(context.vault, text); })) return busy;
    if (!stored) return std::unexpected(ss::SigninError::no_vault());
    return {};
}

SignInJobOutcome sign_in_job(const SignInKind& kind, const std::filesystem::path& dir, const std::string& input) {
    std::expected<void, ss::SigninError> outcome;
    {
        ss::SigninContext context = ss::SigninContext::build(dir);
        if (base::trim_white_space(input).empty()) {
            outcome = std::unexpected(kind.blank);
        } else if (auto hold = ss::LockHold::take(context)) {
            outcome = store_new_record(context, *hold, input, kind.mint);
            hold->release();
        } else {
            outcome = std::unexpected(ss::SigninError::busy());
        }
    }  // the context goes before the line is written
    std::string line(kind.event);
    line += outcome ? ": shared record written" : ": " + std::string(outcome.error().word());
    ss::log_signin_line(line);
    if (!outcome) return std::unexpected(outcome.error());
    return true;
}

}  // namespace

SignInJobOutcome mint_job(const std::filesystem::path& dir, const std::string& access) {
    return sign_in_job(MINT, dir, access);
}

SignInJobOutcome share_job(const std::filesystem::path& dir, const std::string& ticket) {
    return sign_in_job(ADOPT, dir, ticket);
}

SignInJobOutcome forget_job(const std::filesystem::path& dir, std::atomic<int64_t>* seen) {
    SignInJobOutcome outcome = std::unexpected(ss::SigninError::busy());
    {
        ss::SigninContext context = ss::SigninContext::build(dir);
        outcome = ss::forget_shared_signin(context, seen);
    }
    if (!outcome)
        ss::log_signin_line("forget: " + std::string(outcome.error().word()));
    else
        ss::log_signin_line(*outcome ? "forget: record removed" : "forget: no record");
    return outcome;
}

}  // namespace kelto
