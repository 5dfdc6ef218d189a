// kelto_window_ctl: the page drives the window it runs in.
#pragma once
#include <optional>
#include <string_view>
#include <utility>

#include "framework/ipc.hpp"

namespace kelto {

enum class WindowOp { Size, Close, Front, Framed, Frameless, Maximize, Fullscreen };

std::optional<WindowOp> parse_window_op(std::string_view word);

// Logical size for "size": defaults 1280 x 800, raised to 320 x 240, lowered to 7680 x 4320.
std::pair<double, double> window_ctl_size(std::optional<double> width, std::optional<double> height);

// Asynchronous body.
void kelto_window_ctl(fw::InvokeRequest& request);

}  // namespace kelto
