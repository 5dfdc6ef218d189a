// Self-update: the page hands over a signed installer in base64 chunks.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "framework/ipc.hpp"

namespace kelto {

struct PendingDownload {
    std::string path;
    uint64_t total = 0;      // 0: not given
    uint64_t received = 0;
};

// Process-wide; registered empty by the set-up hook as managed state.
struct UpdateSlot {
    std::mutex lock;
    std::optional<PendingDownload> pending;
    UpdateSlot() = default;
    UpdateSlot(UpdateSlot&&) noexcept {}
};

// Synchronous command bodies (main thread); each answers through the request.
void kelto_update_begin(fw::InvokeRequest& request);
void kelto_update_chunk(fw::InvokeRequest& request);
void kelto_update_install(fw::InvokeRequest& request);

}  // namespace kelto
