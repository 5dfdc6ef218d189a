/*
 * Turns a file name from the page into a single path component, picks the installer kind from its
 * ending and derives the name it is started under, all by string work that touches no file.
 */
#include "update/name.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kelto::update {
namespace {

bool kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

base::Result<std::string> clean_installer_name(std::string_view filename) {
    if (auto slash = filename.find_last_of("/\\"); slash != std::string_view::npos) filename.remove_prefix(slash + 1);
    std::string name;
    std::ranges::copy_if(filename, std::back_inserter(name), kept);
    // Trimming comes after the filter because dropped characters can expose a dot: " .exe" is
    // filtered to ".exe" and ends as "exe", which has no installer kind.
    auto first = name.find_first_not_of('.');
    if (first == std::string::npos) return base::fail("bad installer name");
    name = name.substr(first, name.find_last_not_of('.') - first + 1);
    if (name.size() > MAX_NAME_LENGTH) return base::fail("bad installer name");
    return name;
}

std::optional<InstallerKind> installer_kind(std::string_view name) {
    // Tested in this order; no ending is a suffix of another, so the order only documents intent.
    static constexpr std::array<std::pair<std::string_view, InstallerKind>, 4> endings{{
        {".exe", InstallerKind::Exe},
        {".msi", InstallerKind::Msi},
        {".appimage", InstallerKind::AppImage},
        {".deb", InstallerKind::Deb},
    }};
    std::string lower(name);
    std::ranges::transform(lower, lower.begin(), ascii_lower);
    for (const auto& [ending, kind] : endings)
        if (lower.ends_with(ending)) return kind;
    return std::nullopt;
}

// The prefix adds 9 bytes, so the longest cleaned name gives 137.
std::string started_name(std::string_view name) { return ".started-" + std::string(name); }

}  // namespace kelto::update
