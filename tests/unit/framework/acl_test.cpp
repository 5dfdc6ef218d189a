// The toolkit-free access layer: globs, manifests, reference expansion, resolution, the check,
// and version parsing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/acl.hpp"
#include "framework/context.hpp"
#include "framework/core_manifests.hpp"

namespace {

using namespace fw::acl;

// A pattern has to cover the whole text with case respected, so "main" refuses both "mainx" and
// "Main". A star may stand for nothing and also crosses slashes and leading dots, while a question
// mark needs exactly one character.
TEST(Glob, MatchesTheWholeLabel) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // In the bracket cases a closing bracket placed first, or right after the negation sign, is a
    // member and does not end the set. A hyphen at the end is literal, and both "!" and "^"
    // negate. Backslashes are doubled for C++, so "\\*" is the two-character pattern that matches
    // a literal star.
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "mainx", false},
        {"main", "", false},
        {"kelto-battle-*", "kelto-battle-", true},
        {"kelto-battle-*", "kelto-battle-7", true},
        {"kelto-battle-*", "kelto-battle", false},
        {"kelto-battle-*", "Kelto-battle-1", false},
        {"private-*", "private-1", true},
        {"private-*", "private-a/b.c", true},
        {"*", "", true},
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"a?c", "abc", true},
        {"*a*b", "xaab", true},
        {"*a*b", "xaba", false},
        {"a**b", "ab", true},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "bx", false},
        {"[^a-c]x", "dx", true},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[a-]", "-", true},
        {"[\\]]", "]", true},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"\\?x", "?x", true},
        {".*", ".hidden", true},
    };
    for (const auto& c : cases) {
        auto glob = Glob::compile(c.pattern);
        ASSERT_TRUE(glob) << c.pattern;
        EXPECT_EQ(glob->matches(c.text), c.match) << c.pattern << " vs " << c.text;
        // The glob keeps the pattern text as it was written, escapes included.
        EXPECT_EQ(glob->source(), c.pattern);
    }
}

TEST(Glob, RefusesMalformedPatterns) {
    // These are, in order, a set that is never closed, an escape with nothing after it, a range
    // without its end, and an escape that ends inside an open set. Compiling reports them as
    // failure instead of treating the characters literally.
    for (const char* bad : {"[abc", "main\\", "[a-", "[\\"}) EXPECT_FALSE(Glob::compile(bad)) << bad;
}

TEST(CommandManifest, PairsEveryCommandAndKeepsDefaultOrder) {
    constexpr std::string_view commands[] = {"b_c", "a"};
    constexpr std::string_view defaults[] = {"b_c", "a"};
    auto m = command_manifest(commands, std::span<const std::string_view>(defaults));
    // Each command yields one allow and one deny permission, so two commands make four entries.
    ASSERT_EQ(m.permissions.size(), 4u);
    // Identifiers turn underscores into hyphens, but the command inside keeps its own spelling:
    // "b_c" is found under "allow-b-c" and still allows "b_c".
    const auto& allow = m.permissions.at("allow-b-c");
    EXPECT_EQ(allow.identifier, "allow-b-c");
    EXPECT_EQ(allow.allowed, std::vector<std::string>{"b_c"});
    EXPECT_TRUE(allow.denied.empty());
    const auto& deny = m.permissions.at("deny-a");
    EXPECT_TRUE(deny.allowed.empty());
    EXPECT_EQ(deny.denied, std::vector<std::string>{"a"});
    ASSERT_TRUE(m.default_set);
    EXPECT_EQ(m.default_set->identifier, "default");
    // Members follow the order of the defaults passed in, not the alphabet, and each one refers to
    // the allow permission of its command.
    EXPECT_EQ(m.default_set->members, (std::vector<std::string>{"allow-b-c", "allow-a"}));
    // Passing nullopt leaves the manifest without a default set, which is different from having an
    // empty one.
    EXPECT_FALSE(command_manifest(commands, std::nullopt).default_set);
}

// Joins the core manifests with a small application manifest of two commands. It has no default
// set, so a bare "default" reference finds nothing in it.
ManifestMap all_manifests() {
    ManifestMap m = fw::core_manifests();
    constexpr std::string_view own[] = {"kelto_window_ctl", "kelto_signin_forget_here"};
    m.emplace(APP_MANIFEST_KEY, command_manifest(own, std::nullopt));
    return m;
}

TEST(CoreManifests, CountsPerFacility) {
    const ManifestMap m = fw::core_manifests();
    // Each pair holds the number of permissions and the number of default members. Permissions
    // come in allow and deny pairs, so 156 for core:window means 78 commands, of which 28 are on
    // by default. The "core" entry has no permissions of its own; its nine members are the default
    // sets of the other nine facilities.
    const std::map<std::string, std::pair<size_t, size_t>> expected = {
        {"core", {0, 9}},          {"core:app", {30, 8}},      {"core:event", {8, 4}},     {"core:image", {10, 5}},
        {"core:menu", {44, 22}},   {"core:path", {16, 8}},     {"core:resources", {2, 1}}, {"core:tray", {24, 12}},
        {"core:webview", {36, 4}}, {"core:window", {156, 28}},
    };
    // Equal sizes, together with the lookup of every expected key below, rule out both missing and
    // surplus manifests.
    ASSERT_EQ(m.size(), expected.size());
    for (const auto& [key, counts] : expected) {
        const auto& manifest = m.at(key);
        EXPECT_EQ(manifest.permissions.size(), counts.first) << key;
        ASSERT_TRUE(manifest.default_set) << key;
        EXPECT_EQ(manifest.default_set->members.size(), counts.second) << key;
        EXPECT_TRUE(manifest.sets.empty());
        for (const auto& [id, p] : manifest.permissions) EXPECT_EQ(p.allowed.size() + p.denied.size(), 1u) << id;
    }
    // The order is part of the contract, because expansion follows it; the test of repeated
    // references relies on path coming first and tray last.
    EXPECT_EQ(m.at("core").default_set->members,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
    EXPECT_EQ(m.at("core:event").default_set->members,
              (std::vector<std::string>{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));
}

// Expands a single reference and returns only the allowed pairs of manifest key and command name.
// Denials are dropped, so a deny reference would look empty here.
std::vector<std::pair<std::string, std::string>> expand_one(const ManifestMap& m, std::string ref) {
    return expand(m, std::vector<std::string>{std::move(ref)}).allowed;
}

// References with nothing behind them expand to an empty list and raise no error. "core:window" is
// read as entry "window" of manifest "core", which has no such entry, and "core:allow-close" fails
// because that manifest holds no permissions.
TEST(Expand, References) {
    const ManifestMap m = all_manifests();
    // Split at the last colon: the menu facility's default set, not an entry "menu:default" of "core".
    auto menu = expand_one(m, "core:menu:default");
    ASSERT_EQ(menu.size(), 22u);
    EXPECT_EQ(menu.front(), (std::pair<std::string, std::string>{"core:menu", "new"}));
    EXPECT_EQ(menu.back(), (std::pair<std::string, std::string>{"core:menu", "set_icon"}));
    // Bare references outside any manifest name the application's own.
    EXPECT_EQ(expand_one(m, "allow-kelto-signin-forget-here"),
              (std::vector<std::pair<std::string, std::string>>{{"__app-acl__", "kelto_signin_forget_here"}}));
    // Nothing behind these names.
    for (const char* none :
         {"default", "core:window", "core:allow-close", "nowhere:default", "core:window:nothing", "allow-unknown", ""})
        EXPECT_TRUE(expand_one(m, none).empty()) << none;
}

TEST(Expand, DeniedApartAndNoRepeats) {
    const ManifestMap m = all_manifests();
    auto e = expand(m, std::vector<std::string>{"deny-kelto-window-ctl"});
    EXPECT_TRUE(e.allowed.empty());
    EXPECT_EQ(e.denied, (std::vector<std::pair<std::string, std::string>>{{"__app-acl__", "kelto_window_ctl"}}));

    // The second and third references are already covered by the first. The default sets add up to
    // 8 + 4 + 28 + 4 + 8 + 5 + 1 + 22 + 12 = 92, and the count must stay there.
    auto twice = expand(m, std::vector<std::string>{"core:default", "core:path:default", "core:window:allow-title"});
    EXPECT_EQ(twice.allowed.size(), 92u);
    EXPECT_TRUE(twice.denied.empty());
    // A set drops duplicates, so an equal size proves that the list held none.
    std::set<std::pair<std::string, std::string>> unique(twice.allowed.begin(), twice.allowed.end());
    EXPECT_EQ(unique.size(), 92u);
    // The umbrella's order: path first, tray last.
    EXPECT_EQ(twice.allowed.front(), (std::pair<std::string, std::string>{"core:path", "resolve_directory"}));
    EXPECT_EQ(twice.allowed.back().first, "core:tray");
}

TEST(Expand, SetThatNamesItselfEnds) {
    ManifestMap m;
    PermissionManifest loop;
    // The default set names itself in bare and in qualified form and also reaches itself through
    // "ring". Expansion must still end and give command "a" once. The bare "allow-a" inside "ring"
    // is looked up in manifest "x", not in the application's own.
    loop.default_set = PermissionSet{"default", "", {"default", "x:default", "x:ring"}};
    loop.sets["ring"] = PermissionSet{"ring", "", {"default", "allow-a"}};
    loop.permissions["allow-a"] = CommandPermission{"allow-a", {"a"}, {}};
    m.emplace("x", std::move(loop));
    EXPECT_EQ(expand_one(m, "x:default"), (std::vector<std::pair<std::string, std::string>>{{"x", "a"}}));
}

// Uses one label for both the window and the webview, for tests where the difference does not
// matter. The origin stays empty for local calls.
CallSite call(std::string_view key, std::string_view window, bool local, std::string_view origin = {}) {
    return CallSite{key, window, window, local, origin};
}

TEST(Resolve, KeysGrantsAndDenials) {
    Capability cap;
    cap.window_globs = {"w-*"};
    cap.local_pages = true;
    // One command is both denied and allowed, with the denial listed first, so that the outcome
    // cannot come from the last entry winning.
    cap.permissions = {"allow-kelto-window-ctl", "deny-kelto-signin-forget-here", "allow-kelto-signin-forget-here",
                       "core:event:allow-emit"};
    auto authority = resolve(all_manifests(), cap);
    ASSERT_TRUE(authority) << authority.error();
    EXPECT_TRUE(authority->has_app_manifest);
    // Ten core manifests and the application's own.
    EXPECT_EQ(authority->manifests.size(), 11u);
    std::vector<std::string> keys;
    for (const auto& [key, grants] : authority->allowed) {
        keys.push_back(key);
        // Each allowed command gets one grant per admitted origin. Only local pages are admitted
        // here, hence a single grant.
        ASSERT_EQ(grants.size(), 1u);
        EXPECT_EQ(grants[0].origin.kind, ExecutionOrigin::Kind::Local);
        EXPECT_FALSE(grants[0].scope_id);
    }
    // The application's commands are keyed by their bare names, while a core command loses the
    // "core:" prefix and becomes "plugin:event|emit". The denied command is still listed as
    // allowed, because the denial is applied only when a call is checked.
    EXPECT_EQ(keys, (std::vector<std::string>{"kelto_signin_forget_here", "kelto_window_ctl", "plugin:event|emit"}));
    EXPECT_TRUE(authority->denied.contains("kelto_signin_forget_here"));

    // An empty result means that the call is admitted, and a string is the reason for refusal.
    // Elsewhere in these tests EXPECT_FALSE on check_call therefore expects admission.
    EXPECT_EQ(check_call(*authority, call("kelto_window_ctl", "w-1", true)), std::nullopt);
    EXPECT_EQ(check_call(*authority, call("plugin:event|emit", "w-", true)), std::nullopt);
    // A denial wins over the same command's allow.
    EXPECT_EQ(check_call(*authority, call("kelto_signin_forget_here", "w-1", true)),
              "Command kelto_signin_forget_here not allowed by ACL");
    // The label "w" lacks the hyphen that "w-*" requires, whereas "w-" passed above because the
    // star may match nothing.
    EXPECT_EQ(check_call(*authority, call("kelto_window_ctl", "w", true)),
              "Command kelto_window_ctl not allowed by ACL");
    // No remote grant at all: every remote call is refused.
    EXPECT_TRUE(check_call(*authority, call("kelto_window_ctl", "w-1", false, "https://app.kelto.tv")));
}

TEST(Resolve, WebviewGlobsAdmitOnTheirOwn) {
    Capability cap;
    cap.window_globs = {"main"};
    cap.webview_globs = {"panel-*"};
    cap.local_pages = true;
    cap.permissions = {"allow-kelto-window-ctl"};
    auto authority = resolve(all_manifests(), cap);
    ASSERT_TRUE(authority);
    // The window label does not match, but the webview label does, and one match is enough. The
    // next call shows the reverse case, and the last one fails because neither label matches.
    EXPECT_FALSE(check_call(*authority, CallSite{"kelto_window_ctl", "other", "panel-2", true, {}}));
    EXPECT_FALSE(check_call(*authority, CallSite{"kelto_window_ctl", "main", "x", true, {}}));
    EXPECT_TRUE(check_call(*authority, CallSite{"kelto_window_ctl", "other", "x", true, {}}));
}

TEST(Resolve, OwnLocalCallsUncheckedWithoutAppManifest) {
    Capability cap;
    cap.window_globs = {"main"};
    cap.local_pages = true;
    cap.permissions = {"core:event:default"};
    auto authority = resolve(fw::core_manifests(), cap);
    ASSERT_TRUE(authority);
    EXPECT_FALSE(authority->has_app_manifest);
    // Without an application manifest, a local call to a command outside the plugins passes
    // whatever its name or window. Plugin commands and remote calls are still checked, as the next
    // two expectations show.
    EXPECT_EQ(check_call(*authority, call("anything", "elsewhere", true)), std::nullopt);
    EXPECT_EQ(check_call(*authority, call("plugin:event|listen", "elsewhere", true)),
              "Command plugin:event|listen not allowed by ACL");
    EXPECT_TRUE(check_call(*authority, call("anything", "main", false, "https://app.kelto.tv")));
}

TEST(Resolve, BadPatternsFail) {
    Capability cap;
    cap.window_globs = {"main["};
    EXPECT_FALSE(resolve(fw::core_manifests(), cap));
    // The window glob is made valid again, so that only the origin pattern can cause the failures
    // below.
    cap.window_globs = {"main"};
    for (const char* bad : {"https://:name.kelto.tv", "https://(a|b).kelto.tv"}) {
        cap.remote_origins = {bad};
        EXPECT_FALSE(resolve(fw::core_manifests(), cap)) << bad;
    }
}

TEST(Resolve, OriginPatternsWidenedToAnyPathQueryAndFragment) {
    Capability cap;
    cap.window_globs = {"main"};
    cap.remote_origins = {"https://app.kelto.tv", "https://*.kelto.tv/"};
    cap.permissions = {"allow-kelto-window-ctl"};
    auto authority = resolve(all_manifests(), cap);
    ASSERT_TRUE(authority) << authority.error();
    const auto& grants = authority->allowed.at("kelto_window_ctl");
    ASSERT_EQ(grants.size(), 2u);
    // One origin was written without a path and the other with a bare slash, yet both patterns end
    // up with wildcards for path, query and fragment.
    for (const auto& g : grants) {
        ASSERT_EQ(g.origin.kind, ExecutionOrigin::Kind::Remote);
        ASSERT_TRUE(g.origin.pattern);
        EXPECT_EQ(g.origin.pattern->pathname(), "*");
        EXPECT_EQ(g.origin.pattern->search(), "*");
        EXPECT_EQ(g.origin.pattern->hash(), "*");
    }
    // The source keeps the configured spelling; the widening touches only the compiled pattern.
    EXPECT_EQ(grants[0].origin.source, "https://app.kelto.tv");
    EXPECT_EQ(grants[1].origin.source, "https://*.kelto.tv/");
    // Only the second pattern covers the host x.kelto.tv, so one matching grant among several is
    // enough. The path, query and fragment fall under the widened parts.
    EXPECT_FALSE(check_call(*authority, call("kelto_window_ctl", "main", false, "https://x.kelto.tv/a/b?c=d#e")));
}

TEST(AdmitsPage, AnyCommandsGrantForTheOriginInTheWindow) {
    Capability cap;
    cap.window_globs = {"main", "w-*"};
    cap.local_pages = true;
    cap.remote_origins = {"https://app.kelto.tv", "https://*.kelto.tv"};
    // The window command is allowed and denied at once, so every admission in the table rests on
    // the event command alone.
    cap.permissions = {"allow-kelto-window-ctl", "deny-kelto-window-ctl", "core:event:allow-emit"};
    auto authority = resolve(all_manifests(), cap);
    ASSERT_TRUE(authority) << authority.error();
    struct Case {
        std::string_view window;
        bool local;
        std::string_view origin;
        bool admitted;
    } cases[] = {
        {"main", false, "https://app.kelto.tv", true},
        {"w-2", false, "https://a.b.kelto.tv", true},
        {"main", true, "", true},
        {"main", false, "https://foreign.example", false},
        {"main", false, "http://app.kelto.tv", false},
        {"main", false, "https://kelto.tv", false},
        {"main", false, "null", false},
        {"main", false, "", false},
        {"other", false, "https://app.kelto.tv", false},
        {"other", true, "", false},
    };
    // The key is empty because the question is about the page, not about a command. In the table
    // the host wildcard spans several labels, as in a.b.kelto.tv, but does not cover the bare
    // kelto.tv, and the scheme must match too.
    for (const auto& c : cases)
        EXPECT_EQ(admits_page(*authority, call("", c.window, c.local, c.origin)), c.admitted)
            << c.window << " " << c.origin;
    // Denied commands admit nobody.
    cap.permissions = {"allow-kelto-window-ctl", "deny-kelto-window-ctl"};
    authority = resolve(all_manifests(), cap);
    ASSERT_TRUE(authority);
    // The same window and origin were admitted above. With the event grant gone, the only allowed
    // command is also denied, so nothing is left to admit the page.
    EXPECT_FALSE(admits_page(*authority, call("", "main", false, "https://app.kelto.tv")));
}

TEST(SemVer, Parse) {
    auto v = fw::SemVer::parse("1.0.0");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (fw::SemVer{1, 0, 0, {}, {}}));
    // The first hyphen starts the pre-release part, and a later one belongs to its identifier:
    // "rc.1-x" splits at the dot into "rc" and "1-x". Leading zeros are accepted in build metadata
    // such as "001", but the numeric pre-release "01" is refused below.
    EXPECT_EQ(fw::SemVer::parse("10.20.3-rc.1-x+b.001"), (fw::SemVer{10, 20, 3, {"rc", "1-x"}, {"b", "001"}}));
    // This is the largest value of an unsigned 64-bit number. One more, the last entry of the list
    // below, must fail rather than wrap to zero.
    EXPECT_EQ(fw::SemVer::parse("0.0.18446744073709551615")->patch, 18446744073709551615ull);
    for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0+", "1.0.0-01", "1.0.0-a..b",
                            "1.0.0-a_b", "v1.0.0", "1.0.x", "1.0.-1", " 1.0.0", "0.0.18446744073709551616"})
        EXPECT_FALSE(fw::SemVer::parse(bad)) << bad;
}

}  // namespace
