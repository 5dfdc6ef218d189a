// What an application hands the framework about itself.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/acl.hpp"

namespace fw {

// Packaged front-end files behind the asset scheme.
class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    virtual void setup() {}
    // The decoded bytes of the entry for path, none when no entry matches or it does not decode.
    virtual std::optional<std::vector<uint8_t>> get(std::string_view path) const = 0;
    // Every entry with its stored (still encoded) bytes, in entry order.
    virtual std::vector<std::pair<std::string_view, std::span<const uint8_t>>> iterate() const = 0;
    virtual std::vector<std::string> csp_hashes(std::string_view path) const = 0;
};

// Straight-alpha RGBA, rows top to bottom; the bytes are static and not copied.
struct IconImage {
    std::span<const uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct SemVer {
    uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build_metadata;
    static std::optional<SemVer> parse(std::string_view text);
    bool operator==(const SemVer&) const = default;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

// The application's configuration record. The fields marked "recorded" belong to the build's
// identity as packaging sees it; the framework reads none of them at run time.
struct AppConfig {
    std::string product_name;
    std::optional<std::string> main_binary_name;  // recorded: none, the binary keeps its build name
    std::string version;
    std::string identifier;
    std::string frontend_dist;              // recorded: the build packs this folder into the assets
    std::vector<std::string> bundle_icons;  // recorded: the icon files; windows use the decoded icon
    std::optional<std::string> csp;         // recorded: none, no policy is added to pages
    bool global_script_object = false;      // give pages the bridge's global object
    bool use_app_id = false;                // recorded: off, the toolkit is never given an application id
    // Name of the page global that holds the bridge object (e.g. window.<name>.core.invoke).
    std::string bridge_global = "__BRIDGE__";
};

enum class PagePattern { Plain, Isolation };

struct AppContext {
    AppConfig config;
    std::unique_ptr<AssetProvider> assets;
    std::optional<IconImage> default_window_icon;
    std::optional<std::vector<uint8_t>> app_icon;
    PackageInfo package_info;
    PagePattern pattern = PagePattern::Plain;
    acl::AccessAuthority access;
    std::optional<std::vector<std::string_view>> global_scripts;
};

}  // namespace fw
