#include "signin/cli.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/fatal.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/signout.hpp"
#include "shared_signin/vault.hpp"

namespace kelto {

SigninAction find_signin_action(std::span<const std::string_view> args) {
    const auto has = [&](std::string_view flag) { return std::ranges::find(args, flag) != args.end(); };
    if (has(FLAG_SIGNIN_STATE)) return SigninAction::State;
    if (has(FLAG_SIGNOUT)) return SigninAction::Signout;
    return SigninAction::None;
}

namespace {

namespace ss = shared_signin;

[[noreturn]] void finish(std::FILE* stream, std::string_view head, std::string_view word, std::string_view tail,
                         int code) {
    const std::string line = std::string("shared sign-in: ").append(head).append(word).append(tail) + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    base::end_process(code);  // flushes before the process ends
}

}  // namespace

void cli_signin_state() {
    bool signed_in = false;
    {
        const ss::SigninContext context = ss::SigninContext::build();
        const auto record = ss::load_shared_record(context.vault);
        signed_in = record && record->has_value();
    }
    finish(stdout, "", signed_in ? "signed in" : "signed out", "", 0);
}

void cli_signout() {
    std::expected<bool, ss::SigninError> outcome = false;
    {
        ss::SigninContext context = ss::SigninContext::build();
        outcome = ss::forget_shared_signin(context);
    }
    if (!outcome) finish(stderr, "sign-out failed (", outcome.error().word(), ")", 2);
    finish(stdout, "signed out (", *outcome ? "record removed" : "no record", ")", 0);
}

}  // namespace kelto
