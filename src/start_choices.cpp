#include "start_choices.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/fatal.hpp"
#include "base/utf8.hpp"
#include "kelto/build_settings.hpp"
#include "same_host.hpp"
#include "text.hpp"

namespace kelto {

namespace {

void set_env_flag(const char* name) {
    if (setenv(name, "1", 1) != 0)
        base::fatal(std::string("unable to set ") + name + ": " + std::system_category().message(errno));
}

}  // namespace

void set_webkit_switches() {
    for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"})
        if (std::getenv(name) == nullptr) set_env_flag(name);
}

std::string choose_start_address(std::span<const std::string_view> args) {
    if (args.size() >= 2 && base::is_valid_utf8(args[1]) && same_host_https(args[1])) return std::string(args[1]);
    return std::string(settings::START_ADDRESS);
}

}  // namespace kelto
