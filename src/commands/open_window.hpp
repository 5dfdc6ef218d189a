// kelto_open_window: a further panel window in this process, or the one already open under a label.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/ipc.hpp"

namespace kelto {

inline constexpr std::string_view DEFAULT_WINDOW_LABEL = "kelto-game";

// Keeps ASCII letters, digits, "_" and "-", at most 48 of them; "kelto-game" when none is left.
std::string sanitize_window_label(const std::optional<std::string>& label);

// The given title unchanged, else the product word.
std::string window_title_or_default(const std::optional<std::string>& title);

// Logical size: defaults 1280 x 800, raised to 480 x 360, lowered to 7680 x 4320.
std::pair<double, double> open_window_size(std::optional<double> width, std::optional<double> height);

struct OpenWindowArgs {
    std::string url;
    std::optional<double> width, height;
    std::optional<std::string> label, title;
};
base::Result<OpenWindowArgs> parse_open_window(const fw::InvokeRequest& request);

// Asynchronous body.
void kelto_open_window(fw::InvokeRequest& request, const OpenWindowArgs& args);

}  // namespace kelto
