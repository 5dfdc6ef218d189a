/*
 * Assembles the context from constants, build settings and the assets handed in. Configuration and
 * package details take product name and version from the same two constants, so they cannot drift
 * apart. A version that does not parse or an access table that does not resolve throws, and no
 * half-filled context gets out.
 */
#include "context/app_context.hpp"

#include <memory>
#include <stdexcept>
#include <string>

#include "framework/page_api.hpp"
#include "icon_pixels.hpp"

namespace kelto {

namespace {

constexpr std::string_view PRODUCT_NAME = "Kelto-lumo";
constexpr std::string_view VERSION = "1.0.0";

fw::AppConfig app_config() {
    fw::AppConfig config;
    config.product_name = PRODUCT_NAME;
    config.version = VERSION;
    config.identifier = "io.kelto.desktop.lumo";
    config.frontend_dist = "../dist-stub";
    // The directory and the file name are joined as they are, so KELTO_ICON_DIR must end with a
    // separator.
    for (const char* file : {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"})
        config.bundle_icons.push_back(std::string(KELTO_ICON_DIR) + file);
    config.global_script_object = true;
    config.bridge_global = "__KT_BRIDGE__";
    return config;
}

fw::PackageInfo package_info() {
    auto version = fw::SemVer::parse(VERSION);
    if (!version) throw std::runtime_error("version text does not parse");
    return fw::PackageInfo{
        .name = std::string(PRODUCT_NAME),
        .version = std::move(*version),
        .authors = "Kelto",
        .description = "Kelto desktop standalone \u2014 lumo",
        .package_name = "kelto_lumo",
    };
}

}  // namespace

// At four bytes a pixel, WINDOW_ICON_RGBA has to hold 32 * 32 * 4 = 4096 bytes.
fw::IconImage window_icon() { return fw::IconImage{WINDOW_ICON_RGBA, 32, 32}; }

fw::AppContext build_app_context(EmbeddedAssets assets, OwnCommandNames commands, const OriginSettings& origins,
                                 std::string_view extra_page_script) {
    fw::AppContext context;
    context.config = app_config();
    // The context owns the provider, but the provider only points at its tables, which must
    // outlive the context.
    context.assets = std::make_unique<EmbeddedAssets>(std::move(assets));
    context.default_window_icon = window_icon();
    context.package_info = package_info();
    context.pattern = fw::PagePattern::Plain;
    context.access = build_access_authority(commands, origins);
    context.global_scripts = std::vector<std::string_view>{fw::page_api_script()};
    // Added last, so it comes after the page API in the list. The list keeps a view, so the
    // script's text must live as long as the context.
    if (!extra_page_script.empty()) context.global_scripts->push_back(extra_page_script);
    return context;
}

}  // namespace kelto
