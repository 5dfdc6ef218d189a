#include "facilities/facility.hpp"

namespace fw::facilities {

namespace {

// No facility offered here hands out resources, so no id is ever valid.
Result<Json> close(const InvokeRequest& request) {
    auto rid = command_arg<uint64_t>(request, "rid");
    if (!rid) return fail(rid.error());
    return fail("resource " + std::to_string(*rid) + " not found");
}

constexpr Command COMMANDS[] = {
    {"close", true, close},
};

}  // namespace

constexpr Facility RESOURCES{"resources", COMMANDS};

}  // namespace fw::facilities
