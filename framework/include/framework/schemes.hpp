// Names the framework registers on its web context.
#pragma once
#include <cstddef>
#include <string_view>

namespace fw {

// Serves the packaged front-end files: <ASSET_SCHEME>://localhost/<path>.
inline constexpr std::string_view ASSET_SCHEME = "wvapp";
// Carries command calls: POST <BRIDGE_SCHEME>://localhost/<url-encoded command>.
inline constexpr std::string_view BRIDGE_SCHEME = "wvcall";
// Request header that carries the per-run invoke key.
inline constexpr std::string_view INVOKE_KEY_HEADER = "X-Invoke-Key";  // .data() is NUL-terminated
// Largest request body the bridge accepts.
inline constexpr std::size_t MAX_BODY_BYTES = 64u << 20;

// Pages served by these schemes are the application's own local pages.
inline constexpr std::string_view LOCAL_SCHEMES[] = {ASSET_SCHEME, BRIDGE_SCHEME};

}  // namespace fw
