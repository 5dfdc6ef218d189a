/*
 * Builds the permission manifest of the window facility from two fixed lists of command names, one
 * granted with the default and one left to separate grants. The names and their order repeat the
 * command table in window.cpp, where the first list carries the default flag and the second has no
 * function. A command added, renamed or moved between the groups must be changed in both places
 * for them to agree.
 */
#include "manifests.hpp"

namespace fw::facilities {

namespace {

// What pages may call once the facility's default is granted, in this order.
constexpr std::string_view DEFAULTS[] = {
    "get_all_windows",    "scale_factor",
    "inner_position",     "outer_position",
    "inner_size",         "outer_size",
    "is_fullscreen",      "is_minimized",
    "is_maximized",       "is_focused",
    "is_decorated",       "is_resizable",
    "is_maximizable",     "is_minimizable",
    "is_closable",        "is_visible",
    "is_enabled",         "title",
    "current_monitor",    "primary_monitor",
    "monitor_from_point", "available_monitors",
    "cursor_position",    "theme",
    "is_always_on_top",   "activity_name",
    "scene_identifier",   "internal_toggle_maximize",
};

// Commands a capability must grant one by one.
constexpr std::string_view OTHERS[] = {
    "center",
    "close",
    "destroy",
    "show",
    "hide",
    "present",
    "maximize",
    "unmaximize",
    "minimize",
    "unminimize",
    "toggle_maximize",
    "set_fullscreen",
    "set_title",
    "set_size",
    "set_min_size",
    "set_max_size",
    "set_position",
    "set_resizable",
    "set_maximizable",
    "set_minimizable",
    "set_closable",
    "set_decorations",
    "set_always_on_top",
    "set_always_on_bottom",
    "set_focus",
    "set_focusable",
    "set_enabled",
    "set_icon",
    "set_skip_taskbar",
    "set_skip_pager",
    "set_cursor_grab",
    "set_cursor_visible",
    "set_cursor_icon",
    "set_cursor_position",
    "set_ignore_cursor_events",
    "set_shadow",
    "set_background_color",
    "set_opacity",
    "set_theme",
    "set_visible_on_all_workspaces",
    "set_progress_bar",
    "set_badge_count",
    "set_modal",
    "set_parent",
    "set_urgent",
    "request_user_attention",
    "start_dragging",
    "start_resize_dragging",
    "stick",
    "unstick",
};

}  // namespace

// Permission and ability are separate: a grant for "set_title" from the second list lets dispatch
// find no more than a row without a function.
acl::PermissionManifest window_manifest() { return facility_manifest(DEFAULTS, OTHERS); }

}  // namespace fw::facilities
