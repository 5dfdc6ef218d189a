#include "shared_signin/dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "base/env.hpp"
#include "shared_signin/log.hpp"

namespace shared_signin {

std::string signin_dir_name(std::string_view home) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : home) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    char name[32];
    std::snprintf(name, sizeof name, "kelto-signin-%08x", static_cast<unsigned>(static_cast<uint32_t>(hash)));
    return name;
}

namespace {

// The sign-in directory under the shared temporary directory is one that any local user can
// create first, its name being computable; taken so, ours moves to a place of this user alone.
std::filesystem::path private_fallback(const std::filesystem::path& shared, const std::string& name) {
    std::filesystem::path base;
    if (const auto state = base::env_value("XDG_STATE_HOME").value_or(""); !state.empty() && state.front() == '/') {
        base = std::string(state);
    } else if (const auto home = base::env_value("HOME").value_or(""); !home.empty()) {
        base = std::filesystem::path(std::string(home)) / ".local" / "state";
    } else {
        return shared;  // nowhere private to go: the shared one is refused as it is
    }
    auto fallback = base / name;
    static std::once_flag told;
    std::call_once(told, [&] {
        log_signin_line("sign-in directory " + shared.string() + " belongs to another user; using " +
                        fallback.string());
    });
    return fallback;
}

// Another user's directory, or anything but a directory, under the name.
bool taken_by_another(const std::filesystem::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    return !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid();
}

}  // namespace

std::filesystem::path signin_dir() {
    if (const auto own = base::env_value("KELTO_SIGNIN_DIR").value_or(""); !own.empty())
        return std::filesystem::path(std::string(own));
    const std::string name = signin_dir_name(base::env_text("HOME").value_or(""));
    if (const auto runtime = base::env_value("XDG_RUNTIME_DIR").value_or(""); !runtime.empty())
        return std::filesystem::path(std::string(runtime)) / name;
    const auto tmp = base::env_value("TMPDIR").value_or("");
    const auto shared = std::filesystem::path(tmp.empty() ? std::string("/tmp") : std::string(tmp)) / name;
    return taken_by_another(shared) ? private_fallback(shared, name) : shared;
}

}  // namespace shared_signin
