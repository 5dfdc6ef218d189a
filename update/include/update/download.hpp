// The three steps of a self-update, on the slot and the file system; the commands add the
// page's arguments, the progress event and the installer's start.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "update/progress.hpp"
#include "update/slot.hpp"
#include "update/update_dir.hpp"

namespace kelto::update {

inline constexpr std::string_view INSTALLER_STARTING = "an installer is being started";
inline constexpr std::string_view NOT_REGULAR = "not a regular file";

// Names the download, creates its file empty in the update directory (open_update_dir, which
// tells note when it had to move) and makes it the pending one; answers the file's path.
base::Result<std::string> begin(UpdateSlot& slot, std::string_view filename, uint64_t total, const UpdatePlaces& places,
                                const Note& note = {});

// Appends one base64 piece to the pending download; answers the progress after it.
base::Result<UpdateProgress> append_chunk(UpdateSlot& slot, std::string_view data);

// How to start a checked installer.
struct Launch {
    std::string path;  // the installer
    std::string program;
    std::vector<std::string> args;
};

// Checks the pending download's size, verifies it against trusted_key and cuts the trailer
// off, once. The slot keeps the download, so this can be repeated.
base::Result<void> prepare_install(UpdateSlot& slot, std::string_view trusted_key);

using StartInstaller = std::function<base::Result<void>(const Launch&)>;

// prepare_install, then moves the installer to a name of its own (started_name, replacing what an
// earlier run started under it) out of every later step's reach, and hands it to start. Started:
// answers the started file's path, and a second install is refused. Not started: the file is put
// back as it was, and start's failure is answered.
base::Result<std::string> install(UpdateSlot& slot, std::string_view trusted_key, const StartInstaller& start);

}  // namespace kelto::update
