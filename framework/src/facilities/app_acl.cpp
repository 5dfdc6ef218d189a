#include "manifests.hpp"

namespace fw::facilities {

namespace {

// What pages may call once the facility's default is granted, in this order.
constexpr std::string_view DEFAULTS[] = {
    "version",           "name",
    "framework_version", "identifier",
    "bundle_type",       "register_listener",
    "remove_listener",   "supports_multiple_windows",
};

// Commands a capability must grant one by one.
constexpr std::string_view OTHERS[] = {
    "app_hide", "app_show", "default_window_icon", "set_app_theme", "exit", "restart", "locale",
};

}  // namespace

acl::PermissionManifest app_manifest() { return facility_manifest(DEFAULTS, OTHERS); }

}  // namespace fw::facilities
