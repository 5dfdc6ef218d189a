#include "signin/commands.hpp"

#include <functional>
#include <optional>
#include <string>

#include "commands/gate.hpp"
#include "commands/request.hpp"
#include "framework/executor.hpp"
#include "kelto/build_settings.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/dir.hpp"
#include "shared_signin/handoff.hpp"
#include "shared_signin/log.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/switch.hpp"
#include "shared_signin/vault.hpp"
#include "signin/jobs.hpp"
#include "weburl/url.hpp"

namespace kelto {

namespace {

namespace ss = shared_signin;

// Answers "no" to a caller that is not the own page; true when it did.
bool refused_stranger(fw::InvokeRequest& request, const fw::Window& window) {
    if (is_own_page(window)) return false;
    request.respond(base::fail("no"));
    return true;
}

base::Result<fw::Json> json_of(const base::Result<bool>& outcome) {
    if (!outcome) return base::fail(outcome.error());
    return fw::Json(*outcome);
}

using Then = std::function<void(base::Result<bool>)>;

// Runs job on the blocking pool and hands its outcome to then on the job's thread, so that no
// worker waits for it; "worker" when the job did not run to its end.
void after_job(std::function<SignInJobOutcome()> job, Then then) {
    fw::spawn_blocking_then<SignInJobOutcome>(std::move(job),
                                              [then = std::move(then)](std::optional<SignInJobOutcome> outcome) {
                                                  if (!outcome) return then(base::fail("worker"));
                                                  if (!*outcome)
                                                      return then(base::fail(std::string(outcome->error().word())));
                                                  then(**outcome);
                                              });
}

// What answers the call with a job's outcome, from whichever thread has it.
Then responding_to(const fw::InvokeRequest& request) {
    return [responder = request.responder](const base::Result<bool>& outcome) { responder->respond(json_of(outcome)); };
}

// Sign-out everywhere on the blocking pool; at once false while the shared sign-in is off. With
// seen, the stamp the sign-out writes is raised into it before the marker changes.
void shared_forget(Then then, std::atomic<int64_t>* seen = nullptr) {
    if (!ss::shared_signin_enabled()) return then(false);
    after_job([dir = ss::signin_dir(), seen] { return forget_job(dir, seen); }, std::move(then));
}

using InputJob = SignInJobOutcome (*)(const std::filesystem::path&, const std::string&);

// Mint and share: one text argument handed to a job.
void run_input_command(fw::InvokeRequest& request, const fw::Window& window, const std::string& input, InputJob job) {
    if (refused_stranger(request, window)) return;
    if (!ss::shared_signin_enabled()) return request.respond(fw::Json(false));
    after_job([job, dir = ss::signin_dir(), input] { return job(dir, input); }, responding_to(request));
}

}  // namespace

base::Result<SigninMintArgs> parse_signin_mint(const fw::InvokeRequest& request) {
    ArgReader read(request);
    SigninMintArgs args{.access = read.required<std::string>("access")};
    return std::move(read).result(std::move(args));
}

base::Result<SigninShareArgs> parse_signin_share(const fw::InvokeRequest& request) {
    ArgReader read(request);
    SigninShareArgs args{.ticket = read.required<std::string>("ticket")};
    return std::move(read).result(std::move(args));
}

void kelto_signin_state(fw::InvokeRequest& request, const fw::Window& window, const NoArgs&) {
    if (refused_stranger(request, window)) return;
    bool signed_in = false;
    if (ss::shared_signin_enabled()) {
        const ss::SigninContext context = ss::SigninContext::build();
        const auto record = ss::load_shared_record(context.vault);
        signed_in = record && record->has_value();
    }
    request.respond(fw::Json::object({{"signed_in", signed_in}}));
}

void kelto_signin_mint(fw::InvokeRequest& request, const fw::Window& window, const SigninMintArgs& args) {
    run_input_command(request, window, args.access, mint_job);
}

void kelto_signin_share(fw::InvokeRequest& request, const fw::Window& window, const SigninShareArgs& args) {
    run_input_command(request, window, args.ticket, share_job);
}

void kelto_signin_forget(fw::InvokeRequest& request, const fw::Window& window, const NoArgs&) {
    if (refused_stranger(request, window)) return;
    shared_forget(responding_to(request));
}

void kelto_signin_forget_here(fw::InvokeRequest& request, const fw::Window& window, const NoArgs&) {
    if (refused_stranger(request, window)) return;
    shared_forget(
        [window, responder = request.responder](base::Result<bool> outcome) {
            if (!outcome) return responder->respond(base::fail(outcome.error()));

            // The stamp is this app's own; the job raised it into last_seen_signout before writing it,
            // so the watch never took it for one made elsewhere. Raised here as well for a sign-in
            // switched off, where no job ran.
            (void)ss::raise_stamp(ss::last_seen_signout(), ss::read_signed_out_at(ss::signin_dir()));
            ss::log_signin_line("forget: this app clears its cookies now");
            (void)window.clear_browsing_data();
            if (const auto start = weburl::url_parse(settings::START_ADDRESS)) (void)window.navigate(start->href());
            responder->respond(fw::Json(*outcome));
        },
        &ss::last_seen_signout());
}

}  // namespace kelto
