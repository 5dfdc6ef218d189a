#include "commands/app_instance.hpp"

#include <cerrno>
#include <climits>
#include <system_error>
#include <unistd.h>

#include "process.hpp"
#include "same_host.hpp"

namespace kelto {

fw::Result<std::string> current_exe() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return fw::fail(std::system_category().message(errno));
    if (static_cast<size_t>(n) == path.size()) return fw::fail(std::system_category().message(ENAMETOOLONG));
    path.resize(static_cast<size_t>(n));
    return path;
}

void kelto_open_app_window(fw::InvokeRequest& request) {
    const auto url_text = fw::command_arg<std::string>(request, "url");
    if (!url_text) return request.respond(fw::fail(url_text.error()));

    const auto start = parse_start_address();
    if (!start) return request.respond(fw::fail("kelto_open_app_window: no panel address"));
    const auto url = weburl::url_parse(*url_text);
    if (!url) return request.respond(fw::fail("bad address"));
    if (!is_https_on_host_of(*url, *start)) return request.respond(fw::fail("foreign host refused"));

    const auto exe = current_exe();
    if (!exe) return request.respond(fw::fail(exe.error()));
    const auto started = process_spawn(*exe, {url->href()});
    if (!started) return request.respond(fw::fail(started.error()));
    request.respond(fw::Json(nullptr));
}

}  // namespace kelto
