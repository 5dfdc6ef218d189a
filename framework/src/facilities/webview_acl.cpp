#include "manifests.hpp"

namespace fw::facilities {

namespace {

// What pages may call once the facility's default is granted, in this order.
constexpr std::string_view DEFAULTS[] = {
    "get_all_webviews",
    "webview_position",
    "webview_size",
    "internal_toggle_devtools",
};

// Commands a capability must grant one by one.
constexpr std::string_view OTHERS[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "print",
    "reload",
    "go_back",
    "go_forward",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_show",
};

}  // namespace

acl::PermissionManifest webview_manifest() { return facility_manifest(DEFAULTS, OTHERS); }

}  // namespace fw::facilities
