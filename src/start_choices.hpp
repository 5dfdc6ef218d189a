// The pieces of start-up that decide from the command line and the environment.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace kelto {

// Sets WEBKIT_DISABLE_DMABUF_RENDERER and WEBKIT_DISABLE_COMPOSITING_MODE to "1" where they are
// not set at all. Fatal when a variable cannot be set.
void set_webkit_switches();

// The first argument after the program name as typed when it is valid UTF-8 and same_host_https
// accepts it; otherwise START_ADDRESS.
std::string choose_start_address(std::span<const std::string_view> args);

}  // namespace kelto
