// Self-update: the page hands over a signed installer in base64 chunks.
#pragma once
#include <string_view>

#include "framework/ipc.hpp"
#include "kelto/build_settings.hpp"
#include "update/slot.hpp"   // PendingDownload, UpdateSlot

namespace kelto {

namespace test_hooks {
// The key installers are verified against; only end-to-end tests point it at a test key.
inline std::string_view update_trusted_key = settings::UPDATE_TRUSTED_KEY;
}  // namespace test_hooks

// Synchronous command bodies (main thread); each answers through the request.
void kelto_update_begin(fw::InvokeRequest& request);
void kelto_update_chunk(fw::InvokeRequest& request);
void kelto_update_install(fw::InvokeRequest& request);

}  // namespace kelto
