#include "update/update_dir.hpp"

#include <cstdlib>
#include <filesystem>

#include "base/env.hpp"
#include "base/owned_dir.hpp"

namespace kelto::update {

std::string temp_dir() {
    const auto tmp = base::env_value("TMPDIR").value_or("");
    return tmp.empty() ? "/tmp" : std::string(tmp);
}

std::string update_dir(const std::string& temp) { return (std::filesystem::path(temp) / UPDATE_DIR_NAME).string(); }

base::Result<base::UniqueFd> open_private_dir(const std::string& dir, bool create) {
    auto fd = base::open_owned_directory(dir, create, 077);
    if (!fd) return base::fail(fd.error().refused ? std::string(NOT_PRIVATE) : fd.error().text);
    return std::move(*fd);
}

}  // namespace kelto::update
