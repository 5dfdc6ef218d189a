/*
 * Turns the application's command names and the build's origins into the table that calls are
 * checked against. The same list of names feeds both the manifest and the capability, so the
 * commands defined and the commands granted stay in step.
 */
#include "context/access.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/context.hpp"
#include "framework/core_manifests.hpp"

namespace kelto {

fw::acl::PermissionManifest app_manifest(OwnCommandNames commands) {
    return fw::acl::command_manifest(commands, std::nullopt);
}

fw::acl::Capability app_capability(OwnCommandNames commands, const OriginSettings& origins) {
    fw::acl::Capability capability;
    capability.window_globs = {"main", "kelto-battle-*", "private-*"};
    capability.local_pages = true;
    capability.remote_origins = {std::string(origins.service_origin), std::string(origins.second_service_origin),
                                 std::string(origins.service_subdomain_pattern)};
    capability.permissions.emplace_back("core:default");
    // The manifest is made here just to read its ids. It holds an allow- and a deny- id for each
    // command, and only the first kind belongs among the grants.
    for (const auto& [id, permission] : app_manifest(commands).permissions)
        if (id.starts_with("allow-")) capability.permissions.push_back(id);
    return capability;
}

fw::acl::AccessAuthority build_access_authority(OwnCommandNames commands, const OriginSettings& origins) {
    fw::acl::ManifestMap manifests = fw::core_manifests();
    // The application's manifest has to be in the map before resolve runs, because the capability
    // names permissions from it.
    manifests.emplace(fw::acl::APP_MANIFEST_KEY, app_manifest(commands));
    auto authority = fw::acl::resolve(std::move(manifests), app_capability(commands, origins));
    if (!authority) throw std::runtime_error("access tables: " + authority.error());
    return std::move(*authority);
}

}  // namespace kelto
