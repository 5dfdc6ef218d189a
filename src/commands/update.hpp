// Self-update: the page hands over a signed installer in base64 chunks.
#pragma once
#include <string_view>

#include "framework/ipc.hpp"
#include "kelto/build_settings.hpp"
#include "update/slot.hpp"  // PendingDownload, UpdateSlot

namespace kelto {

// Managed state: the key installers are verified against (the build's, unless a test build
// gave another at start).
struct UpdateTrust {
    std::string_view key = settings::UPDATE_TRUSTED_KEY;
};

// Synchronous command bodies (main thread); each answers through the request.
void kelto_update_begin(fw::InvokeRequest& request);
void kelto_update_chunk(fw::InvokeRequest& request);
void kelto_update_install(fw::InvokeRequest& request);

}  // namespace kelto
