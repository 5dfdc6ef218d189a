// The download in progress, shared by the update commands.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kelto {

// What follows the installer's bytes in a signed download: the signature, then a fixed tag.
inline constexpr size_t SIGNATURE_SIZE = 64;
inline constexpr size_t TRAILER_SIZE = SIGNATURE_SIZE + 8;

struct PendingDownload {
    std::string path;
    uint64_t total = 0;  // 0: not given
    uint64_t received = 0;
    // Set once the file passed its check and lost its trailer: the file then holds
    // received - TRAILER_SIZE bytes. Kept so that a later chunk can put it back first.
    std::optional<std::array<uint8_t, TRAILER_SIZE>> stripped_trailer;
};

// Process-wide; registered empty by the set-up hook as managed state.
struct UpdateSlot {
    std::mutex lock;
    std::optional<PendingDownload> pending;
    // Set once an installer was started: the process is about to end, and a second start
    // could run beside the first.
    bool installer_started = false;
    // The update directory in use when another user holds the usual one; empty otherwise.
    std::string stand_in_dir;
    UpdateSlot() = default;
    UpdateSlot(UpdateSlot&&) noexcept {}
};

}  // namespace kelto
