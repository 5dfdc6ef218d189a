#include "manifests.hpp"

namespace fw::facilities {

namespace {

// Every command of the path facility, in the order of its default set.
constexpr std::string_view COMMANDS[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
};

}  // namespace

acl::PermissionManifest path_manifest() { return facility_manifest(COMMANDS); }

}  // namespace fw::facilities
