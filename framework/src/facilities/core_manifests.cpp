#include "framework/core_manifests.hpp"
#include "manifests.hpp"

namespace fw {

acl::ManifestMap core_manifests() {
    acl::ManifestMap manifests;
    // The umbrella owns no command; its default grants every facility's default, in this order.
    acl::PermissionManifest core;
    core.default_set = acl::PermissionSet{
        "default",
        "",
        {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
         "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}};
    manifests.emplace("core", std::move(core));
    manifests.emplace("core:app", facilities::app_manifest());
    manifests.emplace("core:event", facilities::event_manifest());
    manifests.emplace("core:image", facilities::image_manifest());
    manifests.emplace("core:menu", facilities::menu_manifest());
    manifests.emplace("core:path", facilities::path_manifest());
    manifests.emplace("core:resources", facilities::resources_manifest());
    manifests.emplace("core:tray", facilities::tray_manifest());
    manifests.emplace("core:webview", facilities::webview_manifest());
    manifests.emplace("core:window", facilities::window_manifest());
    return manifests;
}

}  // namespace fw
