// Access control: permission manifests, capabilities and the resolved command table that the
// bridge consults before any command handler runs.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "base/result.hpp"

#include "weburl/pattern.hpp"

namespace fw::acl {

struct CommandPermission {
    std::string identifier;
    std::vector<std::string> allowed;  // command names
    std::vector<std::string> denied;
};

struct PermissionSet {
    std::string identifier;  // "default" for a manifest's default set
    std::string description;
    std::vector<std::string> members;  // permission references, in declared order
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, CommandPermission> permissions;  // by identifier
    std::map<std::string, PermissionSet> sets;             // named sets
};

// Owner key -> manifest. Facility manifests are keyed "core:<facility>", the umbrella is "core",
// the application's own is APP_MANIFEST_KEY.
using ManifestMap = std::map<std::string, PermissionManifest>;
inline constexpr std::string_view APP_MANIFEST_KEY = "__app-acl__";

// "allow-<cmd>" / "deny-<cmd>" (with "_" written "-") for every command; when default_members is
// given, a default set of the allow- permissions of those commands in that order.
PermissionManifest command_manifest(std::span<const std::string_view> commands,
                                    std::optional<std::span<const std::string_view>> default_members);

// fnmatch-style glob over a whole label: "*", "?", "[set]"; case-sensitive.
class Glob {
public:
    static base::Result<Glob> compile(std::string_view pattern);
    bool matches(std::string_view text) const;
    const std::string& source() const { return source_; }

private:
    std::string source_;
};

struct ExecutionOrigin {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    std::string source;                         // remote: the pattern's source text
    std::optional<weburl::UrlPattern> pattern;  // remote: compiled
};

struct CommandGrant {
    std::optional<uint64_t> scope_id;
    std::vector<Glob> window_globs;
    std::vector<Glob> webview_globs;
    ExecutionOrigin origin;
};

// Command key -> grants in order. Own commands are bare names; facility commands are
// "plugin:<facility>|<command>".
using CommandAccessTable = std::map<std::string, std::vector<CommandGrant>>;

struct Capability {
    std::vector<std::string> window_globs;
    std::vector<std::string> webview_globs;
    bool local_pages = false;
    std::vector<std::string> remote_origins;  // URL pattern constructor strings
    std::vector<std::string> permissions;     // references; bare ones name the app manifest
};

struct AccessAuthority {
    ManifestMap manifests;
    CommandAccessTable allowed;
    CommandAccessTable denied;
    bool has_app_manifest = false;
};

// Expansion of permission references into (owner key, command) pairs.
struct Expansion {
    std::vector<std::pair<std::string, std::string>> allowed;  // in first-seen order, no repeats
    std::vector<std::pair<std::string, std::string>> denied;
};
Expansion expand(const ManifestMap& manifests, std::span<const std::string> references);

// Resolves the capability over the manifests into the authority. Fails when a pattern does not
// compile.
base::Result<AccessAuthority> resolve(ManifestMap manifests, const Capability& capability);

// One call as the bridge sees it.
struct CallSite {
    std::string_view key;  // exactly as the page sent it
    std::string_view window_label;
    std::string_view webview_label;
    bool local = false;       // the page is one of the application's own local pages
    std::string_view origin;  // the caller's origin/address when remote
};

// The grants of `allowed` that admit the call, in table order (none when denied or unknown).
std::vector<const CommandGrant*> resolve_command_access(const AccessAuthority& authority, const CallSite& call);

// The full decision: empty when the call may go on, else the refusal text
// "Command {key} not allowed by ACL".
std::optional<std::string> check_call(const AccessAuthority& authority, const CallSite& call);

// True when the table admits the page (its origin in its window) for at least one command;
// page.key is not looked at.
bool admits_page(const AccessAuthority& authority, const CallSite& page);

}  // namespace fw::acl
