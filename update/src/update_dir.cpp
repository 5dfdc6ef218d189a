#include "update/update_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/env.hpp"
#include "base/owned_dir.hpp"

namespace kelto::update {
namespace {

std::string env_or(const char* name, std::string_view fallback) {
    const auto value = base::env_value(name).value_or("");
    return std::string(value.empty() ? fallback : value);
}

// Whatever is under the name (a directory, a link, a file) was made by someone else.
bool held_by_another_user(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid();
}

// A directory only this process could have made: mkdtemp picks a name no one held.
base::Result<std::string> make_fresh_dir(const std::string& temp) {
    std::string pattern = update_dir(temp) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return base::fail_errno();
    return pattern;
}

}  // namespace

std::string temp_dir() { return env_or("TMPDIR", "/tmp"); }

UpdatePlaces update_places() { return {temp_dir(), env_or("XDG_RUNTIME_DIR", "")}; }

std::string update_dir(const std::string& temp) { return (std::filesystem::path(temp) / UPDATE_DIR_NAME).string(); }

base::Result<base::UniqueFd> open_private_dir(const std::string& dir, bool create) {
    auto fd = base::open_owned_directory(dir, create, 077);
    if (!fd) return base::fail(fd.error().refused ? std::string(NOT_PRIVATE) : fd.error().text);
    return std::move(*fd);
}

base::Result<OpenDir> open_update_dir(std::string& stand_in, const UpdatePlaces& places, const Note& note) {
    const auto opened = [](std::string path) -> base::Result<OpenDir> {
        auto fd = open_private_dir(path, true);
        if (!fd) return std::unexpected(fd.error());
        return OpenDir{std::move(*fd), std::move(path)};
    };
    if (!stand_in.empty()) return opened(stand_in);
    std::string shared = update_dir(places.temp);
    auto dir = opened(shared);
    if (dir || dir.error() != NOT_PRIVATE || !held_by_another_user(shared)) return dir;
    // Refusing their directory is right, but it must not stop our updates for good.
    std::string ours;
    if (!places.runtime.empty()) {
        ours = update_dir(places.runtime);
    } else {
        auto fresh = make_fresh_dir(places.temp);
        if (!fresh) return std::unexpected(fresh.error());
        ours = std::move(*fresh);
    }
    dir = opened(ours);
    if (!dir) return dir;
    stand_in = ours;
    if (note) note("update directory " + shared + " belongs to another user; using " + ours + " instead");
    return dir;
}

}  // namespace kelto::update
