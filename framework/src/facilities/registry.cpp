/*
 * Ties the facilities' command tables to request dispatch and to permission manifests. Both start
 * from the one list in all(), so a facility missing there is neither reachable nor given a
 * manifest here.
 */
#include <vector>

#include "facilities/facility.hpp"
#include "framework/core_manifests.hpp"

namespace fw::facilities {

// The array is static, so the returned span stays valid after the call.
std::span<const Facility* const> all() {
    static constexpr const Facility* ORDER[] = {&PATH,  &EVENT,     &WINDOW, &WEBVIEW, &APP,
                                                &IMAGE, &RESOURCES, &MENU,   &TRAY};
    return ORDER;
}

bool dispatch(std::string_view facility, std::string_view command, InvokeRequest& request) {
    for (const Facility* f : all()) {
        if (f->name != facility) continue;
        // A command without a body is passed over, so the request stays unanswered and the caller
        // gets false.
        for (const Command& c : f->commands)
            if (c.name == command && c.body) {
                request.respond(c.body(request));
                return true;
            }
        return false;
    }
    return false;
}

acl::PermissionManifest manifest(const Facility& facility) {
    std::vector<std::string_view> names, defaults;
    for (const Command& c : facility.commands) {
        // Every command gets a name in the manifest, even one without a body; only the flagged
        // ones join the defaults.
        names.push_back(c.name);
        if (c.by_default) defaults.push_back(c.name);
    }
    return acl::command_manifest(names, defaults);
}

}  // namespace fw::facilities

namespace fw {

acl::ManifestMap core_manifests() {
    acl::ManifestMap manifests;
    // The umbrella owns no command; its default grants every facility's default, in this order.
    acl::PermissionManifest core;
    core.default_set = acl::PermissionSet{"default", "", {}};
    for (const facilities::Facility* f : facilities::all()) {
        const std::string key = "core:" + std::string(f->name);
        core.default_set->members.push_back(key + ":default");
        manifests.emplace(key, facilities::manifest(*f));
    }
    manifests.emplace("core", std::move(core));
    return manifests;
}

}  // namespace fw
