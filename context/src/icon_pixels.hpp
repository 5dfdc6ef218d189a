// The 32 x 32 window icon, drawn by tools/draw-icons along with the bundle icons.
#pragma once
#include <cstdint>

namespace kelto {
// Straight-alpha RGBA, rows top to bottom.
extern const uint8_t WINDOW_ICON_RGBA[32 * 32 * 4];
}  // namespace kelto
