// Permission manifests of the built-in facilities, one function per facility.
#pragma once
#include <span>
#include <string_view>
#include <vector>

#include "framework/acl.hpp"

namespace fw::facilities {

// A facility's manifest: every command gets its allow-/deny- pair; the default set allows
// `defaults` in that order, `others` must be granted one by one.
inline acl::PermissionManifest facility_manifest(std::span<const std::string_view> defaults,
                                                 std::span<const std::string_view> others = {}) {
    std::vector<std::string_view> commands(defaults.begin(), defaults.end());
    commands.insert(commands.end(), others.begin(), others.end());
    return acl::command_manifest(commands, defaults);
}

acl::PermissionManifest app_manifest();
acl::PermissionManifest event_manifest();
acl::PermissionManifest image_manifest();
acl::PermissionManifest menu_manifest();
acl::PermissionManifest path_manifest();
acl::PermissionManifest resources_manifest();
acl::PermissionManifest tray_manifest();
acl::PermissionManifest webview_manifest();
acl::PermissionManifest window_manifest();

}  // namespace fw::facilities
