// The application's resolved access tables and the calls they admit.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_set.hpp"
#include "context/access.hpp"
#include "kelto/build_settings.hpp"

namespace {

using namespace fw::acl;
using kelto::settings::SECOND_SERVICE_ORIGIN;
using kelto::settings::SERVICE_ORIGIN;
using kelto::settings::SERVICE_SUBDOMAIN_PATTERN;

// The call tables below name the default service hosts.
bool default_hosts() {
    return SERVICE_ORIGIN == "https://app.kelto.tv" && SECOND_SERVICE_ORIGIN == "https://battle-api.kelto.tv" &&
           SERVICE_SUBDOMAIN_PATTERN == "https://*.kelto.tv";
}

// Built on first use and shared by the tests, which only read it. WhichGrantsMatch also relies on
// getting the same object each time, since it compares addresses inside it.
const AccessAuthority& authority() {
    static const AccessAuthority a = kelto::build_access_authority(context_test::COMMAND_SET);
    return a;
}

// Our own commands, as the application's permission manifest names them.
const std::vector<std::string> OWN_KEYS(context_test::COMMAND_SET.begin(), context_test::COMMAND_SET.end());

// The commands each facility grants beyond our own. The map key is the bare facility name:
// all_keys turns event and listen into "plugin:event|listen", while the manifests file a facility
// under a name such as "core:app".
const std::map<std::string, std::vector<std::string>> FACILITY_COMMANDS = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "framework_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// The full list of expected keys, with our own commands unprefixed. It is sorted because
// HoldsExactlyTheGrantedKeys compares it element by element with the keys in the table's own
// order.
std::vector<std::string> all_keys() {
    std::vector<std::string> keys = OWN_KEYS;
    for (const auto& [facility, commands] : FACILITY_COMMANDS)
        for (const auto& c : commands) keys.push_back("plugin:" + facility + "|" + c);
    std::ranges::sort(keys);
    return keys;
}

TEST(AccessTable, HoldsExactlyTheGrantedKeys) {
    std::vector<std::string> keys;
    for (const auto& [key, grants] : authority().allowed) keys.push_back(key);
    // The 112 keys are 92 facility commands from the map above and 20 of our own, so a new command
    // of ours changes this number as well as the totals in ManifestsAndPermissions.
    EXPECT_EQ(keys.size(), 112u);
    EXPECT_EQ(keys, all_keys());
    EXPECT_TRUE(authority().denied.empty());
    EXPECT_TRUE(authority().has_app_manifest);
}

// Index 0 is the grant for local pages; 1 to 3 are remote grants in the order of origins, hence
// the i - 1 below. WhichGrantsMatch depends on these positions.
TEST(AccessTable, FourGrantsPerKeyInOrder) {
    const std::vector<std::string> windows = {"main", "kelto-battle-*", "private-*"};
    const std::vector<std::string_view> origins = {SERVICE_ORIGIN, SECOND_SERVICE_ORIGIN, SERVICE_SUBDOMAIN_PATTERN};
    for (const auto& [key, grants] : authority().allowed) {
        ASSERT_EQ(grants.size(), 4u) << key;
        for (size_t i = 0; i < 4; ++i) {
            const CommandGrant& g = grants[i];
            EXPECT_FALSE(g.scope_id);
            // Grants are tied to windows only; the label globs sit in window_globs.
            EXPECT_TRUE(g.webview_globs.empty());
            std::vector<std::string> globs;
            for (const auto& glob : g.window_globs) globs.push_back(glob.source());
            EXPECT_EQ(globs, windows) << key;
            if (i == 0) {
                EXPECT_EQ(g.origin.kind, ExecutionOrigin::Kind::Local) << key;
            } else {
                EXPECT_EQ(g.origin.kind, ExecutionOrigin::Kind::Remote) << key;
                EXPECT_EQ(g.origin.source, origins[i - 1]) << key;
                EXPECT_TRUE(g.origin.pattern) << key;
            }
        }
    }
}

TEST(AccessTable, ManifestsAndPermissions) {
    const ManifestMap& m = authority().manifests;
    ASSERT_EQ(m.size(), 11u);
    // The application's own manifest must come first in the map's order.
    EXPECT_EQ(m.begin()->first, APP_MANIFEST_KEY);
    size_t permissions = 0, commands = 0;
    for (const auto& [key, manifest] : m) {
        permissions += manifest.permissions.size();
        for (const auto& [id, p] : manifest.permissions) commands += p.allowed.size();
    }
    // The commands total 183, half of the 366 permissions. That fits pairs in which the allow
    // permission names one command and the deny permission leaves its allowed list empty, as the
    // two samples below show for our own commands.
    EXPECT_EQ(permissions, 366u);
    EXPECT_EQ(commands, 183u);

    const auto& own = m.at(std::string(APP_MANIFEST_KEY));
    // Two permissions, one allow and one deny, for each of our 20 commands.
    EXPECT_EQ(own.permissions.size(), 40u);
    // With no default set, our own commands are not covered by a default permission and have to be
    // granted one by one.
    EXPECT_FALSE(own.default_set);
    EXPECT_EQ(own.permissions.at("allow-kelto-signin-forget-here").allowed,
              std::vector<std::string>{"kelto_signin_forget_here"});
    EXPECT_TRUE(own.permissions.at("allow-kelto-signin-forget-here").denied.empty());
    EXPECT_EQ(own.permissions.at("deny-kelto-window-ctl").denied, std::vector<std::string>{"kelto_window_ctl"});
    EXPECT_TRUE(own.permissions.at("deny-kelto-window-ctl").allowed.empty());

    auto cap = kelto::app_capability(context_test::COMMAND_SET);
    // The 21 entries are "core:default" followed by one for each of our 20 commands.
    EXPECT_EQ(cap.permissions.size(), 21u);
    EXPECT_EQ(cap.permissions.front(), "core:default");
    EXPECT_TRUE(cap.webview_globs.empty());
    // The facilities' commands outside their default sets exist but are not granted.
    for (const char* declared : {"allow-app-hide", "allow-app-show"})
        EXPECT_TRUE(m.at("core:app").permissions.contains(declared));
    for (const char* declared : {"allow-clear-all-browsing-data", "allow-create-webview-window", "allow-print"})
        EXPECT_TRUE(m.at("core:webview").permissions.contains(declared));
    for (const char* declared : {"allow-set-size", "allow-close", "allow-minimize", "allow-maximize", "allow-show",
                                 "allow-hide", "allow-set-title"})
        EXPECT_TRUE(m.at("core:window").permissions.contains(declared));
}

// One call and the expected verdict. The local rows leave origin empty, since a local page is
// matched by its own grant and not by an address.
struct Call {
    const char* key;
    const char* window;
    bool local;
    const char* origin;
    bool admitted;
};

TEST(AccessTable, Calls) {
    // The rows spell out the default hosts, so with other settings their verdicts would mean
    // nothing.
    if (!default_hosts()) GTEST_SKIP() << "built with other service hosts";
    const Call calls[] = {
        // The start page and any path, query and fragment on the service origin.
        {"kelto_window_ctl", "main", false, "https://app.kelto.tv", true},
        {"kelto_window_ctl", "main", false, "https://app.kelto.tv/app/lumo?standalone=1&sv=1.0.0.13#x", true},
        {"kelto_window_ctl", "main", false, "https://APP.kelto.tv/other", true},
        {"kelto_window_ctl", "main", false, "https://battle-api.kelto.tv/", true},
        {"kelto_window_ctl", "main", false, "https://third.kelto.tv", true},
        {"plugin:event|listen", "main", false, "https://a.b.kelto.tv/x", true},
        // Wrong scheme, bare domain, foreign hosts, another port, no usable origin.
        {"kelto_window_ctl", "main", false, "http://app.kelto.tv", false},
        {"kelto_window_ctl", "main", false, "wss://app.kelto.tv", false},
        {"kelto_window_ctl", "main", false, "https://kelto.tv", false},
        {"kelto_window_ctl", "main", false, "https://evil.test", false},
        {"kelto_window_ctl", "main", false, "https://evilkelto.tv", false},
        {"kelto_window_ctl", "main", false, "https://app.kelto.tv.evil.test", false},
        {"kelto_window_ctl", "main", false, "https://app.kelto.tv:8443", false},
        {"kelto_window_ctl", "main", false, "null", false},
        {"kelto_window_ctl", "main", false, "", false},
        // Window labels: whole, case-sensitive globs.
        {"kelto_window_ctl", "kelto-battle-", false, "https://app.kelto.tv", true},
        {"kelto_window_ctl", "kelto-battle-42", false, "https://app.kelto.tv", true},
        {"kelto_window_ctl", "private-1", false, "https://app.kelto.tv", true},
        {"kelto_window_ctl", "kelto-battle", false, "https://app.kelto.tv", false},
        {"kelto_window_ctl", "Main", false, "https://app.kelto.tv", false},
        {"kelto_window_ctl", "kelto-game", false, "https://app.kelto.tv", false},
        {"tts_available", "kelto-game", false, "https://app.kelto.tv", false},
        {"plugin:event|listen", "kelto-game", false, "https://app.kelto.tv", false},
        // Local pages.
        {"kelto_window_ctl", "main", true, "", true},
        {"plugin:window|title", "private-x", true, "", true},
        {"kelto_window_ctl", "kelto-game", true, "", false},
        // Keys exactly as sent.
        {"KELTO_WINDOW_CTL", "main", false, "https://app.kelto.tv", false},
        {"kelto_window_ctl ", "main", false, "https://app.kelto.tv", false},
        {"plugin:window|set_size", "main", false, "https://app.kelto.tv", false},
        {"plugin:window|set_size", "main", true, "", false},
        {"plugin:app|app_hide", "main", false, "https://app.kelto.tv", false},
        {"plugin:webview|clear_all_browsing_data", "main", false, "https://app.kelto.tv", false},
        {"plugin:window|", "main", false, "https://app.kelto.tv", false},
        {"zorv_devtools", "main", false, "https://app.kelto.tv", true},
        {"zorv_set_options", "private-1", false, "https://battle-api.kelto.tv", true},
    };
    for (const Call& c : calls) {
        // The window's label is passed twice, so these rows do not cover a webview labelled
        // differently from its window.
        CallSite site{c.key, c.window, c.window, c.local, c.origin};
        // The result is none for an admitted call and the refusal text otherwise.
        auto refusal = check_call(authority(), site);
        SCOPED_TRACE(std::string(c.key) + " from " + c.window + " at " + (c.local ? "local" : c.origin));
        if (c.admitted)
            EXPECT_EQ(refusal, std::nullopt);
        else
            EXPECT_EQ(refusal, "Command " + std::string(c.key) + " not allowed by ACL");
    }
}

TEST(AccessTable, EveryKeyFromAnAdmittedPageNoneFromKeltoGame) {
    if (!default_hosts()) GTEST_SKIP() << "built with other service hosts";
    for (const auto& key : all_keys()) {
        // This host matches neither fixed origin, only the subdomain pattern, so the check shows
        // that each key is reachable through that grant alone.
        EXPECT_FALSE(check_call(authority(), {key, "main", "main", false, "https://third.kelto.tv/x"})) << key;
        EXPECT_FALSE(check_call(authority(), {key, "main", "main", true, ""})) << key;
        // True means that a refusal text came back. The origin is an admitted one, so the window
        // label alone causes it.
        EXPECT_TRUE(check_call(authority(), {key, "kelto-game", "kelto-game", false, "https://app.kelto.tv"})) << key;
    }
}

TEST(AccessTable, WhichGrantsMatch) {
    if (!default_hosts()) GTEST_SKIP() << "built with other service hosts";
    // Turns the matching grants into their positions in the key's list. The subtraction holds only
    // while resolve_command_access returns pointers into the vector of this same authority;
    // pointers to copies would make it undefined. The key must exist in the table, or at throws.
    auto grant_indices = [](CallSite site) {
        std::vector<size_t> out;
        const auto& grants = authority().allowed.at(std::string(site.key));
        for (const CommandGrant* g : resolve_command_access(authority(), site))
            out.push_back(static_cast<size_t>(g - grants.data()));
        return out;
    };
    // The service origin matches its own grant, 1, and also the subdomain pattern, 3. The second
    // origin gives 2 and 3 in the same way, any other subdomain only 3, and a local page only 0.
    EXPECT_EQ(grant_indices({"tts_speak", "main", "main", false, "https://app.kelto.tv/app/lumo"}),
              (std::vector<size_t>{1, 3}));
    EXPECT_EQ(grant_indices({"tts_speak", "main", "main", false, "https://battle-api.kelto.tv"}),
              (std::vector<size_t>{2, 3}));
    EXPECT_EQ(grant_indices({"tts_speak", "main", "main", false, "https://other.kelto.tv"}), (std::vector<size_t>{3}));
    EXPECT_EQ(grant_indices({"tts_speak", "main", "main", true, ""}), (std::vector<size_t>{0}));
}

// An unusable origin pattern must stop the build of the tables with an exception, not leave a
// grant out silently.
TEST(AccessTable, BadOriginSettingThrowsItsText) {
    try {
        // Only the subdomain pattern is overridden; the other settings keep their defaults, so the
        // error can be traced to this one.
        kelto::build_access_authority(context_test::COMMAND_SET,
                                      {.service_subdomain_pattern = "https://(a|b).kelto.tv"});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // Only the start is compared, up to the quoted pattern and colon; the reason that follows
        // is left open and printed if the check fails.
        EXPECT_TRUE(
            std::string_view(e.what()).starts_with("access tables: origin pattern \"https://(a|b).kelto.tv\": "))
            << e.what();
    }
}

}  // namespace
