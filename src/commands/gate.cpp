/*
 * Lets a page show its window or report ready only after is_own_page has accepted the calling
 * window; a refused call gets an error and changes nothing.
 */
#include "commands/gate.hpp"

#include "commands/request.hpp"
#include "same_host.hpp"
#include "setup_hook.hpp"

namespace kelto {

bool is_own_page(const fw::Window& window) {
    const auto start = parse_start_address();
    const auto address = window.url();
    if (!start || !address) return false;
    const auto url = weburl::url_parse(*address);
    // Host and label must both match: a further window on the same host fails by its label, and
    // the main window fails once it has moved to another host.
    return url && is_https_on_host_of(*url, *start) && window.label() == MAIN_WINDOW_LABEL;
}

void kelto_gate_open(fw::InvokeRequest& request, const fw::Window& window, const NoArgs&) {
    if (!is_own_page(window)) return request.respond(base::fail("gate: not the application's own page"));
    request.respond(null_or_error(window.show()));
}

void kelto_app_ready(fw::InvokeRequest& request, const fw::Window& window, const NoArgs&) {
    if (!is_own_page(window)) return request.respond(base::fail("ready: not the application's own page"));
    request.respond(fw::Json(nullptr));
}

}  // namespace kelto
