#include "manifests.hpp"

namespace fw::facilities {

namespace {

// Every command of the tray facility, in the order of its default set.
constexpr std::string_view COMMANDS[] = {
    "new",
    "get_by_id",
    "remove_by_id",
    "set_icon",
    "set_menu",
    "set_tooltip",
    "set_title",
    "set_visible",
    "set_temp_dir_path",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_show_menu_on_left_click",
};

}  // namespace

acl::PermissionManifest tray_manifest() { return facility_manifest(COMMANDS); }

}  // namespace fw::facilities
