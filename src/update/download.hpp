// The three steps of a self-update, on the slot and the file system; the commands add the
// page's arguments, the progress event and the installer's start.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"
#include "update/progress.hpp"
#include "update/slot.hpp"

namespace kelto::update {

// Names the download, creates its file empty in the update directory under temp and makes it
// the pending one; answers the file's path.
fw::Result<std::string> begin(UpdateSlot& slot, std::string_view filename, uint64_t total,
                              const std::string& temp);

// Appends one base64 piece to the pending download; answers the progress after it.
fw::Result<UpdateProgress> append_chunk(UpdateSlot& slot, std::string_view data);

// How to start a checked installer.
struct Launch {
    std::string path;                 // the installer
    std::string program;
    std::vector<std::string> args;
};

// Checks the pending download's size, verifies it against trusted_key and cuts the trailer
// off, once; answers how to start it. The slot keeps the download, so this can be repeated.
fw::Result<Launch> prepare_install(UpdateSlot& slot, std::string_view trusted_key);

}  // namespace kelto::update
