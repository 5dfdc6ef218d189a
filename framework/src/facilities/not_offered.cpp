// Facilities whose permissions exist for capabilities that name them, but that this framework does
// not offer: every call answers "not found".
#include "facilities/facility.hpp"

namespace fw::facilities {

namespace {

constexpr Command IMAGE_COMMANDS[] = {
    {"new", true, nullptr},  {"from_bytes", true, nullptr}, {"from_path", true, nullptr},
    {"rgba", true, nullptr}, {"size", true, nullptr},
};

constexpr Command MENU_COMMANDS[] = {
    {"new", true, nullptr},
    {"append", true, nullptr},
    {"prepend", true, nullptr},
    {"insert", true, nullptr},
    {"remove", true, nullptr},
    {"remove_at", true, nullptr},
    {"items", true, nullptr},
    {"get", true, nullptr},
    {"popup", true, nullptr},
    {"create_default", true, nullptr},
    {"set_as_app_menu", true, nullptr},
    {"set_as_window_menu", true, nullptr},
    {"text", true, nullptr},
    {"set_text", true, nullptr},
    {"is_enabled", true, nullptr},
    {"set_enabled", true, nullptr},
    {"set_accelerator", true, nullptr},
    {"set_as_windows_menu_for_nsapp", true, nullptr},
    {"set_as_help_menu_for_nsapp", true, nullptr},
    {"is_checked", true, nullptr},
    {"set_checked", true, nullptr},
    {"set_icon", true, nullptr},
};

constexpr Command TRAY_COMMANDS[] = {
    {"new", true, nullptr},
    {"get_by_id", true, nullptr},
    {"remove_by_id", true, nullptr},
    {"set_icon", true, nullptr},
    {"set_menu", true, nullptr},
    {"set_tooltip", true, nullptr},
    {"set_title", true, nullptr},
    {"set_visible", true, nullptr},
    {"set_temp_dir_path", true, nullptr},
    {"set_icon_as_template", true, nullptr},
    {"set_icon_with_as_template", true, nullptr},
    {"set_show_menu_on_left_click", true, nullptr},
};

}  // namespace

constexpr Facility IMAGE{"image", IMAGE_COMMANDS};
constexpr Facility MENU{"menu", MENU_COMMANDS};
constexpr Facility TRAY{"tray", TRAY_COMMANDS};

}  // namespace fw::facilities
