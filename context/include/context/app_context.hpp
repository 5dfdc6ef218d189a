// The application context: everything the build hands the framework about itself.
#pragma once
#include <string_view>

#include "context/access.hpp"
#include "context/embedded_assets.hpp"
#include "framework/context.hpp"

namespace kelto {

namespace test_hooks {
// One more page script after the page API, filled in the same way, for end-to-end tests only;
// never set by the shipped program.
inline std::string_view extra_page_script;
}  // namespace test_hooks

// Built from constants and the build's settings only; takes the packaged assets over (start-up
// passes embedded_assets()). Every failure inside is a fault of the build: std::runtime_error
// with its text.
fw::AppContext build_app_context(EmbeddedAssets assets, const OriginSettings& origins = {});

// The default window icon: 32 x 32 straight-alpha RGBA over static pixels.
fw::IconImage window_icon();

}  // namespace kelto
