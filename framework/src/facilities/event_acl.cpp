#include "manifests.hpp"

namespace fw::facilities {

namespace {

// Every command of the event bus facility, in the order of its default set.
constexpr std::string_view COMMANDS[] = {
    "listen",
    "unlisten",
    "emit",
    "emit_to",
};

}  // namespace

acl::PermissionManifest event_manifest() { return facility_manifest(COMMANDS); }

}  // namespace fw::facilities
