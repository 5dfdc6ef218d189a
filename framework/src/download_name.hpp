// File names for downloads: what a page suggests, made safe to create in the download folder.
#pragma once
#include <string>
#include <string_view>

namespace fw {

// Longest safe name, in bytes: room is left for a " (n)" counter within the system's limit.
inline constexpr size_t MAX_DOWNLOAD_NAME = 200;

// The last path part of the suggestion without control characters, leading dots and blanks, or
// trailing blanks, cut to MAX_DOWNLOAD_NAME bytes on a character boundary with its extension kept;
// "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// The n-th candidate for a safe name: the name itself for 0, else "stem (n).ext".
std::string numbered_download_name(std::string_view name, unsigned n);

}  // namespace fw
