#include "facilities/registry.hpp"

namespace fw::facilities {

// No facility offered here hands out resources, so no id is ever valid.
bool handle_resources(std::string_view command, InvokeRequest& request) {
    if (command != "close") return false;
    return answer(request, [&]() -> Result<Json> {
        auto rid = command_arg<uint64_t>(request, "rid");
        if (!rid) return fail(rid.error());
        return fail("resource " + std::to_string(*rid) + " not found");
    });
}

}  // namespace fw::facilities
