// The update directory: a fixed name in the shared temporary directory, so it must be ours alone.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "base/fd.hpp"

namespace kelto::update {

inline constexpr std::string_view UPDATE_DIR_NAME = "kelto-update";
inline constexpr std::string_view NOT_PRIVATE = "update directory is not private";

// Where update directories may be made.
struct UpdatePlaces {
    std::string temp;     // the temporary directory
    std::string runtime;  // the user's runtime directory; empty when there is none
};

// TMPDIR when set and not empty, else "/tmp"; XDG_RUNTIME_DIR when set and not empty.
std::string temp_dir();
UpdatePlaces update_places();

// The update directory under temp.
std::string update_dir(const std::string& temp);

// Opens dir without following a link and accepts it only when it is a directory of this user
// that no one else may enter. create: make it (mode 0700, parents as usual) when missing.
base::Result<base::UniqueFd> open_private_dir(const std::string& dir, bool create);

struct OpenDir {
    base::UniqueFd fd;
    std::string path;
};

using Note = std::function<void(std::string_view line)>;

// The update directory under places.temp, made when missing. When another user holds that name,
// a private directory of ours stands in for it for the rest of the process, remembered in
// stand_in: the update directory under places.runtime when there is one, else a fresh directory
// beside the taken name that no one could name in advance. note gets one line about the change.
base::Result<OpenDir> open_update_dir(std::string& stand_in, const UpdatePlaces& places, const Note& note);

}  // namespace kelto::update
