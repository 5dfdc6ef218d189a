// The application's access-control tables: its own command manifest, its one capability and
// the authority resolved from them over the framework's facility manifests.
#pragma once
#include <span>
#include <string_view>

#include "framework/acl.hpp"
#include "kelto/build_settings.hpp"

namespace kelto {

// The build settings that the remote origins of the table come from.
struct OriginSettings {
    std::string_view service_origin = settings::SERVICE_ORIGIN;
    std::string_view second_service_origin = settings::SECOND_SERVICE_ORIGIN;
    std::string_view service_subdomain_pattern = settings::SERVICE_SUBDOMAIN_PATTERN;
};

// The names the application's permission manifest grants: its own commands (the application's
// command table gives them).
using OwnCommandNames = std::span<const std::string_view>;

// "__app-acl__": an allow-/deny- pair for each of the commands, no default set.
fw::acl::PermissionManifest app_manifest(OwnCommandNames commands);

// Which windows and pages may call, and with which permissions.
fw::acl::Capability app_capability(OwnCommandNames commands, const OriginSettings& origins = {});

// The manifests plus the resolved table. A pattern that does not compile is a fault in the
// build's settings: std::runtime_error with its text.
fw::acl::AccessAuthority build_access_authority(OwnCommandNames commands, const OriginSettings& origins = {});

}  // namespace kelto
