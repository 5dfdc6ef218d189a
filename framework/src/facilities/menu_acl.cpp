#include "manifests.hpp"

namespace fw::facilities {

namespace {

// Every command of the menu facility, in the order of its default set.
constexpr std::string_view COMMANDS[] = {
    "new",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "create_default",
    "set_as_app_menu",
    "set_as_window_menu",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "set_accelerator",
    "set_as_windows_menu_for_nsapp",
    "set_as_help_menu_for_nsapp",
    "is_checked",
    "set_checked",
    "set_icon",
};

}  // namespace

acl::PermissionManifest menu_manifest() { return facility_manifest(COMMANDS); }

}  // namespace fw::facilities
