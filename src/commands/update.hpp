// Self-update: the page hands over a signed installer in base64 chunks.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/request.hpp"
#include "framework/ipc.hpp"
#include "kelto/build_settings.hpp"
#include "update/slot.hpp"  // PendingDownload, UpdateSlot

namespace kelto {

// Managed state: the key installers are verified against (the build's, unless a test build
// gave another at start).
struct UpdateTrust {
    std::string_view key = settings::UPDATE_TRUSTED_KEY;
};

struct UpdateBeginArgs {
    std::string filename;
    std::optional<uint64_t> total;  // none: 0, a size not given
};
base::Result<UpdateBeginArgs> parse_update_begin(const fw::InvokeRequest& request);

struct UpdateChunkArgs {
    std::string_view data;  // into the request's arguments: no copy of a large chunk
};
base::Result<UpdateChunkArgs> parse_update_chunk(const fw::InvokeRequest& request);

// Synchronous command bodies (main thread); each answers through the request.
void kelto_update_begin(fw::InvokeRequest& request, const UpdateBeginArgs& args);
void kelto_update_chunk(fw::InvokeRequest& request, const UpdateChunkArgs& args);
void kelto_update_install(fw::InvokeRequest& request, const NoArgs&);

}  // namespace kelto
