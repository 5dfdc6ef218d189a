// The application context: everything the build hands the framework about itself.
#pragma once
#include <string_view>

#include "context/access.hpp"
#include "context/embedded_assets.hpp"
#include "framework/context.hpp"

namespace kelto {

// Built from constants and the build's settings only; takes the packaged assets over (start-up
// passes embedded_assets()). extra_page_script, when not empty, follows the page API as one
// more page script (test builds only). Every failure inside is a fault of the build:
// std::runtime_error with its text.
fw::AppContext build_app_context(EmbeddedAssets assets, OwnCommandNames commands, const OriginSettings& origins = {},
                                 std::string_view extra_page_script = {});

// The default window icon: 32 x 32 straight-alpha RGBA over static pixels.
fw::IconImage window_icon();

}  // namespace kelto
