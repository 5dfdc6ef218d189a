// Speech through the desktop's speech dispatcher client "spd-say".
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "commands/request.hpp"
#include "framework/ipc.hpp"

namespace kelto {

inline constexpr size_t TTS_MAX_CHARS = 400;

// "spd-say" when "which" finds it, none otherwise.
std::optional<std::string> find_speech_tool();

// The tool's -r value for a page rate (0.1 .. 2.0 maps to -90 .. 100), in 32-bit float arithmetic.
std::string tts_rate_argument(float rate);

// The language code before the first "-" or "_".
std::string_view tts_language_code(std::string_view lang);

struct TtsSpeakArgs {
    std::string text;
    std::optional<std::string> lang;
    std::optional<float> rate;  // none: 1.0
};
base::Result<TtsSpeakArgs> parse_tts_speak(const fw::InvokeRequest& request);

void tts_available(fw::InvokeRequest& request, const NoArgs&);
void tts_speak(fw::InvokeRequest& request, const TtsSpeakArgs& args);
void tts_stop(fw::InvokeRequest& request, const NoArgs&);

}  // namespace kelto
