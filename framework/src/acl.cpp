#include "framework/acl.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "base/star_match.hpp"

namespace fw::acl {

namespace {

std::string kebab(std::string_view command) {
    std::string out(command);
    std::ranges::replace(out, '_', '-');
    return out;
}

// One bracket expression starting at pattern[i] == '['. Returns the index just past its closing
// ']', or npos when the bracket never closes. When `c` is given, `hit` tells whether it matched.
size_t scan_bracket(std::string_view pattern, size_t i, std::optional<unsigned char> c, bool& hit) {
    ++i;
    bool negate = false;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        negate = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    while (i < pattern.size()) {
        if (pattern[i] == ']' && !first) {
            hit = c && (found != negate);
            return i + 1;
        }
        first = false;
        auto take = [&](size_t& at) -> std::optional<unsigned char> {
            if (pattern[at] == '\\') {
                if (++at == pattern.size()) return std::nullopt;
            }
            return static_cast<unsigned char>(pattern[at++]);
        };
        auto lo = take(i);
        if (!lo) return std::string_view::npos;
        unsigned char hi = *lo;
        // "a-z" is a range unless the dash is the last character of the set.
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            ++i;
            auto end = take(i);
            if (!end) return std::string_view::npos;
            hi = *end;
        }
        if (c && *lo <= *c && *c <= hi) found = true;
    }
    return std::string_view::npos;
}

}  // namespace

PermissionManifest command_manifest(std::span<const std::string_view> commands,
                                    std::optional<std::span<const std::string_view>> default_members) {
    PermissionManifest manifest;
    for (auto command : commands) {
        auto name = kebab(command);
        std::string allow = "allow-" + name;
        std::string deny = "deny-" + name;
        manifest.permissions.emplace(allow, CommandPermission{allow, {std::string(command)}, {}});
        manifest.permissions.emplace(deny, CommandPermission{deny, {}, {std::string(command)}});
    }
    if (default_members) {
        PermissionSet set{"default", "", {}};
        for (auto command : *default_members) set.members.push_back("allow-" + kebab(command));
        manifest.default_set = std::move(set);
    }
    return manifest;
}

base::Result<Glob> Glob::compile(std::string_view pattern) {
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '\\') {
            if (i + 1 == pattern.size())
                return std::unexpected("glob \"" + std::string(pattern) + "\": trailing backslash");
            i += 2;
        } else if (pattern[i] == '[') {
            bool hit = false;
            i = scan_bracket(pattern, i, std::nullopt, hit);
            if (i == std::string_view::npos)
                return std::unexpected("glob \"" + std::string(pattern) + "\": unclosed bracket");
        } else {
            ++i;
        }
    }
    Glob glob;
    glob.source_ = std::string(pattern);
    return glob;
}

bool Glob::matches(std::string_view text) const {
    return base::star_match(source_, text, [](std::string_view p, size_t at, unsigned char c) {
        size_t next = at + 1;
        bool hit = false;
        if (p[at] == '?') {
            hit = true;
        } else if (p[at] == '[') {
            next = scan_bracket(p, at, c, hit);
        } else if (p[at] == '\\') {
            // compile() refuses a trailing backslash.
            hit = static_cast<unsigned char>(p[at + 1]) == c;
            next = at + 2;
        } else {
            hit = static_cast<unsigned char>(p[at]) == c;
        }
        return hit ? next : std::string_view::npos;
    });
}

namespace {

struct Expander {
    const ManifestMap& manifests;
    Expansion out;
    std::set<std::pair<std::string, std::string>> seen_allowed, seen_denied;
    // Sets being expanded right now, so a set that names itself cannot recurse for ever.
    std::set<std::pair<std::string, std::string>> open_sets;

    void add(std::vector<std::pair<std::string, std::string>>& list,
             std::set<std::pair<std::string, std::string>>& seen, const std::string& owner,
             const std::string& command) {
        if (seen.emplace(owner, command).second) list.emplace_back(owner, command);
    }

    void reference(std::string_view ref, std::string_view context) {
        std::string_view key = context, id = ref;
        if (auto colon = ref.rfind(':'); colon != std::string_view::npos) {
            key = ref.substr(0, colon);
            id = ref.substr(colon + 1);
        }
        auto manifest = manifests.find(std::string(key));
        if (manifest == manifests.end()) return;
        const PermissionManifest& m = manifest->second;

        const PermissionSet* set = nullptr;
        if (id == "default") {
            if (m.default_set) set = &*m.default_set;
        } else if (auto named = m.sets.find(std::string(id)); named != m.sets.end()) {
            set = &named->second;
        }
        if (set) {
            auto marker = std::pair(manifest->first, std::string(id));
            if (!open_sets.insert(marker).second) return;
            for (const auto& member : set->members) reference(member, manifest->first);
            open_sets.erase(marker);
            return;
        }
        // A manifest without a default set has nothing called "default" either.
        if (id == "default") return;
        auto permission = m.permissions.find(std::string(id));
        if (permission == m.permissions.end()) return;
        for (const auto& c : permission->second.allowed) add(out.allowed, seen_allowed, manifest->first, c);
        for (const auto& c : permission->second.denied) add(out.denied, seen_denied, manifest->first, c);
    }
};

std::string command_key(const std::string& owner, const std::string& command) {
    if (owner == APP_MANIFEST_KEY) return command;
    std::string_view plugin = owner;
    if (plugin.starts_with("core:")) plugin.remove_prefix(5);
    return "plugin:" + std::string(plugin) + "|" + command;
}

base::Result<std::vector<Glob>> compile_globs(const std::vector<std::string>& sources) {
    std::vector<Glob> globs;
    for (const auto& source : sources) {
        auto glob = Glob::compile(source);
        if (!glob) return std::unexpected(glob.error());
        globs.push_back(std::move(*glob));
    }
    return globs;
}

base::Result<weburl::UrlPattern> compile_origin(const std::string& source) {
    // An origin names no path, query or fragment: any of them is admitted.
    auto pattern = weburl::UrlPattern::compile_origin(source);
    if (!pattern) return std::unexpected("origin pattern \"" + source + "\": " + pattern.error());
    return std::move(*pattern);
}

bool any_match(const std::vector<Glob>& globs, std::string_view label) {
    return std::ranges::any_of(globs, [&](const Glob& g) { return g.matches(label); });
}

}  // namespace

Expansion expand(const ManifestMap& manifests, std::span<const std::string> references) {
    Expander expander{manifests, {}, {}, {}, {}};
    for (const auto& ref : references) expander.reference(ref, APP_MANIFEST_KEY);
    return std::move(expander.out);
}

base::Result<AccessAuthority> resolve(ManifestMap manifests, const Capability& capability) {
    auto window_globs = compile_globs(capability.window_globs);
    if (!window_globs) return std::unexpected(window_globs.error());
    auto webview_globs = compile_globs(capability.webview_globs);
    if (!webview_globs) return std::unexpected(webview_globs.error());

    std::vector<CommandGrant> grants;
    if (capability.local_pages) grants.push_back({std::nullopt, *window_globs, *webview_globs, {}});
    for (const auto& source : capability.remote_origins) {
        auto pattern = compile_origin(source);
        if (!pattern) return std::unexpected(pattern.error());
        grants.push_back({std::nullopt,
                          *window_globs,
                          *webview_globs,
                          {ExecutionOrigin::Kind::Remote, source, std::move(*pattern)}});
    }

    AccessAuthority authority;
    const Expansion expansion = expand(manifests, capability.permissions);
    for (const auto& [owner, command] : expansion.allowed)
        authority.allowed.try_emplace(command_key(owner, command), grants);
    for (const auto& [owner, command] : expansion.denied)
        authority.denied.try_emplace(command_key(owner, command), grants);
    authority.has_app_manifest = manifests.contains(std::string(APP_MANIFEST_KEY));
    authority.manifests = std::move(manifests);
    return authority;
}

namespace {

// The caller's origin, parsed on first need and once per call.
using LazyOrigin = std::optional<std::optional<weburl::Url>>;

bool grant_admits(const CommandGrant& grant, const CallSite& call, LazyOrigin& origin) {
    bool label_ok = (!grant.webview_globs.empty() && any_match(grant.webview_globs, call.webview_label)) ||
                    any_match(grant.window_globs, call.window_label);
    if (!label_ok) return false;
    if (grant.origin.kind == ExecutionOrigin::Kind::Local) return call.local;
    if (call.local || !grant.origin.pattern) return false;
    if (!origin) origin = weburl::url_parse(call.origin);
    return *origin && grant.origin.pattern->matches(**origin);
}

// The grants that admit the call, in table order; stops at the first when `first_only`.
std::vector<const CommandGrant*> matching_grants(const AccessAuthority& authority, const CallSite& call,
                                                 bool first_only) {
    std::vector<const CommandGrant*> matched;
    // The maps compare std::string keys, so build the key once.
    const std::string key(call.key);
    if (authority.denied.contains(key)) return matched;
    auto entry = authority.allowed.find(key);
    if (entry == authority.allowed.end()) return matched;

    LazyOrigin origin;
    for (const CommandGrant& grant : entry->second) {
        if (!grant_admits(grant, call, origin)) continue;
        matched.push_back(&grant);
        if (first_only) break;
    }
    return matched;
}

}  // namespace

std::vector<const CommandGrant*> resolve_command_access(const AccessAuthority& authority, const CallSite& call) {
    return matching_grants(authority, call, false);
}

std::optional<std::string> check_call(const AccessAuthority& authority, const CallSite& call) {
    const bool applies = call.key.starts_with("plugin:") || !call.local || authority.has_app_manifest;
    if (!applies || !matching_grants(authority, call, true).empty()) return std::nullopt;
    return "Command " + std::string(call.key) + " not allowed by ACL";
}

bool admits_page(const AccessAuthority& authority, const CallSite& page) {
    LazyOrigin origin;
    for (const auto& [key, grants] : authority.allowed) {
        if (authority.denied.contains(key)) continue;
        for (const CommandGrant& grant : grants)
            if (grant_admits(grant, page, origin)) return true;
    }
    return false;
}

}  // namespace fw::acl
