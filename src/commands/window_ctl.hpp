// kelto_window_ctl: the page drives the window it runs in.
#pragma once
#include <optional>
#include <string_view>
#include <utility>

#include <string>

#include "framework/ipc.hpp"

namespace kelto {

enum class WindowOp { Size, Close, Front, Framed, Frameless, Maximize, Fullscreen };

std::optional<WindowOp> parse_window_op(std::string_view word);

// Logical size for "size": defaults 1280 x 800, raised to 320 x 240, lowered to 7680 x 4320.
std::pair<double, double> window_ctl_size(std::optional<double> width, std::optional<double> height);

struct WindowCtlArgs {
    std::string op;  // a WindowOp word, matched by the body
    std::optional<double> width, height;
};
base::Result<WindowCtlArgs> parse_window_ctl(const fw::InvokeRequest& request);

// Asynchronous body; window is the calling window.
void kelto_window_ctl(fw::InvokeRequest& request, const fw::Window& window, const WindowCtlArgs& args);

}  // namespace kelto
