/*
 * Receives an installer from the page in pieces, starts it and then quits this program. Begin,
 * chunk and install are separate calls that share one UpdateSlot kept in the application's state,
 * so they belong in that order. Each command runs its work through respond_with_result_of, which
 * turns the result or a failed allocation into the answer.
 */
#include "commands/update.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>

#include "base/fatal.hpp"
#include "base/utf8.hpp"
#include "commands/request.hpp"
#include "kelto/build_settings.hpp"
#include "process.hpp"
#include "update/download.hpp"
#include "update/signature.hpp"
#include "update/update_dir.hpp"

namespace kelto {
namespace {

// A malformed key stops the build here instead of surfacing when an update is installed.
static_assert(update::plausible_key_text(settings::UPDATE_TRUSTED_KEY),
              "KELTO_UPDATE_TRUSTED_KEY must be empty or the base64 of a raw 32-byte Ed25519 public key");

UpdateSlot& slot_of(const fw::InvokeRequest& request) {
    auto* slot = request.app.state<UpdateSlot>();
    // The slot must be registered as state before any update command runs; its absence ends the
    // program rather than failing the call.
    if (!slot) base::fatal("the update slot is not registered");
    return *slot;
}

std::string_view trusted_key_of(const fw::InvokeRequest& request) {
    const auto* trust = request.app.state<UpdateTrust>();
    if (!trust) base::fatal("the update trust is not registered");
    return trust->key;
}

// A file path may hold bytes that are not UTF-8, so it is converted for JSON and the answer may
// differ from the real path.
fw::Json path_answer(const std::string& path) { return base::lossy_utf8(path); }

// A string_view need not end in a zero byte, so its length is passed as the precision.
void note_line(std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); }

// Answers work's result; a chunk too large for memory is answered with the system's text for it.
template <class Work>
void respond_with_result_of(fw::InvokeRequest& request, Work work) {
    base::Result<fw::Json> result;
    try {
        result = work();
    } catch (const std::bad_alloc&) {
        result = base::fail(std::generic_category().message(ENOMEM));
    }
    // Answering outside the try keeps it to one answer per call, whether work returned or threw.
    request.respond(std::move(result));
}

void quit_after_installer(const fw::App& app) {
    // The wait gives the answer time to reach the page before the program exits. It runs on its
    // own thread, since sleeping in the command would hold back that answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    app.exit(0);
}

}  // namespace

base::Result<UpdateBeginArgs> parse_update_begin(const fw::InvokeRequest& request) {
    ArgReader read(request);
    UpdateBeginArgs args{.filename = read.required<std::string>("filename"), .total = read.optional<uint64_t>("total")};
    return std::move(read).result(std::move(args));
}

base::Result<UpdateChunkArgs> parse_update_chunk(const fw::InvokeRequest& request) {
    ArgReader read(request);
    // The view points into the request, so these arguments must not outlive it.
    UpdateChunkArgs args{.data = read.required<std::string_view>("data")};
    return std::move(read).result(args);
}

void kelto_update_begin(fw::InvokeRequest& request, const UpdateBeginArgs& args) {
    UpdateSlot& slot = slot_of(request);
    respond_with_result_of(request, [&]() -> base::Result<fw::Json> {
        auto path = update::begin(slot, args.filename, args.total.value_or(0), update::update_places(), note_line);
        if (!path) return std::unexpected(path.error());
        return path_answer(*path);
    });
}

void kelto_update_chunk(fw::InvokeRequest& request, const UpdateChunkArgs& args) {
    const fw::App& app = request.app;
    UpdateSlot& slot = slot_of(request);
    respond_with_result_of(request, [&]() -> base::Result<fw::Json> {
        auto progress = update::append_chunk(slot, args.data);
        if (!progress) return std::unexpected(progress.error());
        // A lost progress event never fails the chunk.
        (void)app.emit(update::PROGRESS_EVENT, fw::Json(update::progress_payload(*progress)));
        // The answer is the received count after this chunk, the same progress the event reports.
        return fw::Json(progress->received);
    });
}

void kelto_update_install(fw::InvokeRequest& request, const NoArgs&) {
    const fw::App& app = request.app;
    UpdateSlot& slot = slot_of(request);
    respond_with_result_of(request, [&]() -> base::Result<fw::Json> {
        auto path = update::install(
            slot, trusted_key_of(request), [](const update::Launch& launch) -> base::Result<void> {
                // A failed start is returned through update::install as an error, so the quit
                // below is not reached and the program keeps running.
                auto started = process_spawn(launch.program, launch.args, {Stdio::Inherit, Stdio::Null, Stdio::Null});
                if (!started) return base::fail("Failed to start installer: " + started.error());
                return {};
            });
        if (!path) return std::unexpected(path.error());
        try {
            // std::thread copies app, so the detached thread holds no reference into a request
            // that may be gone when it wakes.
            std::thread(quit_after_installer, app).detach();
        } catch (const std::system_error& error) {
            // By now the installer has been started, so this program ends at once rather than
            // running on beside it. respond_with_result_of catches only bad_alloc and would let
            // this exception through.
            base::fatal(std::string("unable to start the quit thread: ") + error.what());
        }
        return path_answer(*path);
    });
}

}  // namespace kelto
