#include "context/access.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/context.hpp"

namespace kelto {

namespace {

// The commands this application answers itself (plus three that are granted but unanswered).
constexpr std::string_view OWN_COMMANDS[] = {
    "kelto_app_ready",     "kelto_gate_open",          "kelto_gate_show",    "kelto_open_app_window",
    "kelto_open_window",   "kelto_signin_forget",      "kelto_signin_forget_here",
    "kelto_signin_mint",   "kelto_signin_share",       "kelto_signin_state", "kelto_update_begin",
    "kelto_update_chunk",  "kelto_update_install",     "kelto_window_ctl",   "tts_available",
    "tts_speak",           "tts_stop",                 "zorv_devtools",      "zorv_private_window",
    "zorv_set_options",
};

}  // namespace

fw::acl::PermissionManifest app_manifest() {
    return fw::acl::command_manifest(OWN_COMMANDS, std::nullopt);
}

fw::acl::Capability app_capability(const OriginSettings& origins) {
    fw::acl::Capability capability;
    capability.window_globs = {"main", "kelto-battle-*", "private-*"};
    capability.local_pages = true;
    capability.remote_origins = {std::string(origins.service_origin), std::string(origins.second_service_origin),
                                 std::string(origins.service_subdomain_pattern)};
    capability.permissions.emplace_back("core:default");
    for (const auto& [id, permission] : app_manifest().permissions)
        if (id.starts_with("allow-")) capability.permissions.push_back(id);
    return capability;
}

fw::acl::AccessAuthority build_access_authority(const OriginSettings& origins) {
    fw::acl::ManifestMap manifests = fw::core_manifests();
    manifests.emplace(fw::acl::APP_MANIFEST_KEY, app_manifest());
    auto authority = fw::acl::resolve(std::move(manifests), app_capability(origins));
    if (!authority) throw std::runtime_error("access tables: " + authority.error());
    return std::move(*authority);
}

}  // namespace kelto
