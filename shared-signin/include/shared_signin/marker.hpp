// The signed-out-at marker in the sign-in directory. Nothing is cached: every call re-reads the file.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace shared_signin {

// The stamp in "signed-out-at" of dir; 0 when it is missing, unreadable, not a regular file, too
// long for a stamp or not a decimal int64, or when dir is not a directory of this user. Never blocks.
int64_t read_signed_out_at(const std::filesystem::path& dir);

// The marker text rule on its own: trimmed, optional sign, digits, within int64; else 0.
int64_t parse_signed_out_at(std::string_view text);

// Writes max(now_millis(), previous + 1) to "signed-out-at" of dir, creating dir (0700) when
// missing; the marker is rewritten in place (created 0666, truncated, written). With seen, the
// stamp is raised into it before the file is written. Call only while holding the device lock.
// Every failure is ignored.
void write_signed_out_at(const std::filesystem::path& dir, std::atomic<int64_t>* seen = nullptr);

// Raises seen to stamp when stamp is greater, in one atomic step; true when this call raised it,
// so that of two threads meeting the same new stamp only one acts on it.
bool raise_stamp(std::atomic<int64_t>& seen, int64_t stamp);

}  // namespace shared_signin
