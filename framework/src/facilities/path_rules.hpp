// POSIX path text rules and XDG base directories, without touching the file system.
#pragma once
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace fw::path {

std::string normalize(std::string_view path);
std::string join(std::span<const std::string> parts);
// From right to left until an absolute part; cwd in front when there is none.
std::string resolve(std::span<const std::string> parts, std::string_view cwd);
std::string dirname(std::string_view path);
std::string basename(std::string_view path, std::string_view ext = {});
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The directory a name stands for: "home", "cache", "config", "data", "localData", "state",
// "runtime", "temp", and "appCache", "appConfig", "appData", "appLocalData" (the base directory
// followed by the application identifier).
base::Result<std::string> base_directory(std::string_view name, const EnvLookup& env, std::string_view identifier);

}  // namespace fw::path
