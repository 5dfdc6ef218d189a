#include "manifests.hpp"

namespace fw::facilities {

namespace {

// Every command of the resource table facility, in the order of its default set.
constexpr std::string_view COMMANDS[] = {
    "close",
};

}  // namespace

acl::PermissionManifest resources_manifest() { return facility_manifest(COMMANDS); }

}  // namespace fw::facilities
