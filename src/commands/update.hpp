// Self-update: the page hands over a signed installer in base64 chunks.
#pragma once
#include "framework/ipc.hpp"
#include "update/slot.hpp"   // PendingDownload, UpdateSlot

namespace kelto {

// Synchronous command bodies (main thread); each answers through the request.
void kelto_update_begin(fw::InvokeRequest& request);
void kelto_update_chunk(fw::InvokeRequest& request);
void kelto_update_install(fw::InvokeRequest& request);

}  // namespace kelto
