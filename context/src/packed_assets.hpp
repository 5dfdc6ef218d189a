// The table that tools/pack-assets.cmake generates from dist-stub/.
#pragma once
#include <span>

#include "context/embedded_assets.hpp"

namespace kelto {
std::span<const AssetEntry> packed_assets();
}
