/*
 * Turns a request into the window entry it concerns, by reducing both the explicit label and the
 * caller to one label lookup.
 */
#include "facilities/target.hpp"

namespace fw::facilities {

base::Result<std::shared_ptr<WindowEntry>> target_window(const InvokeRequest& request) {
    auto label = command_arg_optional<std::string>(request, "label");
    if (!label) return base::fail(label.error());
    std::string name;
    if (*label) {
        name = **label;
    } else {
        auto caller = window_of_caller(request);
        if (!caller) return base::fail(caller.error());
        name = caller->label();
    }
    auto entry = request.app.core()->find_window(name);
    // An entry whose window is null is refused like a missing one.
    if (!entry || !entry->window) return base::fail("window not found");
    return entry;
}

}  // namespace fw::facilities
