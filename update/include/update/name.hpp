// Installer file names as the page gives them, and the kinds we know how to start.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kelto::update {

inline constexpr size_t MAX_NAME_LENGTH = 128;

enum class InstallerKind { Exe, Msi, AppImage, Deb };

// The last path component, reduced to [A-Za-z0-9._-] without leading or trailing dots;
// fails with "bad installer name" when nothing or too much is left.
base::Result<std::string> clean_installer_name(std::string_view filename);

// By the name's ending, ASCII letters compared without case.
std::optional<InstallerKind> installer_kind(std::string_view name);

// The name a checked installer called name is started under. Cleaned names never start with a
// dot, so no begin reaches it; it ends as name does, which is how openers choose a program.
std::string started_name(std::string_view name);

}  // namespace kelto::update
