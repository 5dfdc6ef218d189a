/*
 * Speaks text for the page by running a command-line tool, with one process for each utterance.
 * Speaking and stopping look for the tool on every call, while the availability answer is looked
 * up once and then kept. New speech first cancels what is being spoken, so utterances replace each
 * other instead of queueing.
 */
#include "commands/speech.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/utf8.hpp"
#include "commands/request.hpp"
#include "process.hpp"
#include "text.hpp"

namespace kelto {

namespace {

constexpr const char* TOOL = "spd-say";

// Main thread only, like the command that uses them.
bool tts_probed = false;
bool tts_cached_available = false;

void cut_off_speech() { (void)process_status(TOOL, {"-C"}); }

}  // namespace

std::optional<std::string> find_speech_tool() {
    const auto found = process_status("which", {TOOL}, {.in = Stdio::Inherit, .out = Stdio::Null, .err = Stdio::Null});
    if (found && *found) return std::string(TOOL);
    return std::nullopt;
}

std::string tts_rate_argument(float rate) {
    float x = rate;
    if (x < 0.1f) x = 0.1f;
    if (x > 2.0f) x = 2.0f;
    const float y = std::round((x - 1.0f) * 100.0f);
    int32_t r = 0;
    // NaN passes both limits above, since its comparisons are false, and must be caught before the
    // cast, which is undefined for it. It gives 0, the normal rate. Rate 1.5 gives 50, and 5 is
    // first lowered to 2.0 and gives 100.
    if (std::isnan(y))
        r = 0;
    else if (y >= 2147483648.0f)
        r = INT32_MAX;
    else if (y <= -2147483648.0f)
        r = INT32_MIN;
    else
        r = static_cast<int32_t>(y);
    return std::to_string(std::clamp(r, -100, 100));
}

// "en-US" gives "en"; without a separator the whole text is kept, because substr accepts npos as a
// length.
std::string_view tts_language_code(std::string_view lang) { return lang.substr(0, lang.find_first_of("-_")); }

base::Result<TtsSpeakArgs> parse_tts_speak(const fw::InvokeRequest& request) {
    ArgReader read(request);
    TtsSpeakArgs args{.text = read.required<std::string>("text"),
                      .lang = read.optional<std::string>("lang"),
                      .rate = read.optional<float>("rate")};
    return std::move(read).result(std::move(args));
}

void tts_available(fw::InvokeRequest& request, const NoArgs&) {
    if (!tts_probed) {
        tts_cached_available = find_speech_tool().has_value();
        tts_probed = true;
    }
    request.respond(fw::Json(tts_cached_available));
}

void tts_stop(fw::InvokeRequest& request, const NoArgs&) {
    if (find_speech_tool()) cut_off_speech();
    request.respond(fw::Json(nullptr));
}

void tts_speak(fw::InvokeRequest& request, const TtsSpeakArgs& args) {
    if (!find_speech_tool()) return request.respond(base::fail("no tts backend"));
    const std::string_view spoken = first_code_points(args.text, TTS_MAX_CHARS);
    // Blank text is answered as success before the cancel, so it leaves running speech alone. The
    // cut to 400 comes first: text that starts with 400 spaces counts as blank.
    if (base::trim_white_space(spoken).empty()) return request.respond(fw::Json(nullptr));
    cut_off_speech();

    std::vector<std::string> argv = {"-r", tts_rate_argument(args.rate.value_or(1.0f))};
    if (args.lang) {
        argv.emplace_back("-l");
        argv.emplace_back(tts_language_code(*args.lang));
    }
    // Ends the options, so that text starting with "-" is spoken and not read as a flag.
    argv.emplace_back("--");
    argv.emplace_back(spoken);
    const auto started = process_spawn(TOOL, argv, {.in = Stdio::Inherit, .out = Stdio::Null, .err = Stdio::Null});
    if (!started) return request.respond(base::fail(started.error()));
    request.respond(fw::Json(nullptr));
}

}  // namespace kelto
