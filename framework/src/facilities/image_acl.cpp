#include "manifests.hpp"

namespace fw::facilities {

namespace {

// Every command of the image facility, in the order of its default set.
constexpr std::string_view COMMANDS[] = {
    "new", "from_bytes", "from_path", "rgba", "size",
};

}  // namespace

acl::PermissionManifest image_manifest() { return facility_manifest(COMMANDS); }

}  // namespace fw::facilities
