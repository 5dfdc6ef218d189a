#include "facilities/facility.hpp"

namespace fw::facilities {

namespace {

// No facility offered here hands out resources, so no id is ever valid.
base::Result<Json> close(const InvokeRequest& request) {
    auto rid = command_arg<uint64_t>(request, "rid");
    if (!rid) return base::fail(rid.error());
    return base::fail("resource " + std::to_string(*rid) + " not found");
}

constexpr Command COMMANDS[] = {
    {"close", true, close},
};

}  // namespace

constexpr Facility RESOURCES{"resources", COMMANDS};

}  // namespace fw::facilities
