// The update directory: a fixed name in the shared temporary directory, so it must be ours alone.
#pragma once
#include <string>

#include "base/fd.hpp"

namespace kelto::update {

inline constexpr std::string_view UPDATE_DIR_NAME = "kelto-update";
inline constexpr std::string_view NOT_PRIVATE = "update directory is not private";

// TMPDIR when set and not empty, else "/tmp".
std::string temp_dir();

// The update directory under temp.
std::string update_dir(const std::string& temp);

// Opens dir without following a link and accepts it only when it is a directory of this user
// that no one else may enter. create: make it (mode 0700, parents as usual) when missing.
base::Result<base::UniqueFd> open_private_dir(const std::string& dir, bool create);

}  // namespace kelto::update
