#include "facilities/registry.hpp"

#include <utility>

namespace fw::facilities {

bool dispatch(std::string_view facility, std::string_view command, InvokeRequest& request) {
    // Menus, trays and images are not offered: their commands answer "not found".
    static constexpr std::pair<std::string_view, bool (*)(std::string_view, InvokeRequest&)> TABLE[] = {
        {"app", handle_app},         {"event", handle_event},   {"path", handle_path}, {"resources", handle_resources},
        {"webview", handle_webview}, {"window", handle_window},
    };
    for (auto& [name, handler] : TABLE)
        if (name == facility) return handler(command, request);
    return false;
}

}  // namespace fw::facilities
