/*
 * Starts a second process of this program on a panel address that the page asks for. The address
 * is checked first, then the program's own path is looked up and spawned, and each failing step
 * answers its error and ends the call.
 */
#include "commands/app_instance.hpp"

#include <unistd.h>
#include <cerrno>
#include <climits>
#include <system_error>

#include "commands/request.hpp"
#include "process.hpp"
#include "same_host.hpp"

namespace kelto {

base::Result<std::string> current_exe() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return base::fail(std::system_category().message(errno));
    // readlink cuts a long path without an error, so a completely filled buffer may hold only part
    // of it and is refused. With a 4096-byte buffer, 4095 bytes pass and 4096 fail.
    if (static_cast<size_t>(n) == path.size()) return base::fail(std::system_category().message(ENAMETOOLONG));
    path.resize(static_cast<size_t>(n));
    return path;
}

base::Result<OpenAppWindowArgs> parse_open_app_window(const fw::InvokeRequest& request) {
    ArgReader read(request);
    OpenAppWindowArgs args{.url = read.required<std::string>("url")};
    return std::move(read).result(std::move(args));
}

void kelto_open_app_window(fw::InvokeRequest& request, const OpenAppWindowArgs& args) {
    const auto address = accept_panel_address(args.url, {.no_panel = "kelto_open_app_window: no panel address",
                                                         .bad_address = "bad address",
                                                         .foreign_host = "foreign host refused"});
    if (!address) return request.respond(base::fail(address.error()));

    const auto exe = current_exe();
    if (!exe) return request.respond(base::fail(exe.error()));
    const auto started = process_spawn(*exe, {address->url.href()});
    if (!started) return request.respond(base::fail(started.error()));
    request.respond(fw::Json(nullptr));
}

}  // namespace kelto
