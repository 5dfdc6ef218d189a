// The application context: configuration, package information, packaged page and window icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "command_set.hpp"
#include "context/app_context.hpp"
#include "framework/page_api.hpp"

namespace {

// The context is built on the first call and kept in a function-local static, so the tests below
// share one constant object and references taken into it stay valid while they run.
const fw::AppContext& context() {
    static const fw::AppContext c = kelto::build_app_context(kelto::embedded_assets(), context_test::COMMAND_SET);
    return c;
}

std::string text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(EmbeddedAssets, ServesThePlaceholderPage) {
    auto assets = kelto::embedded_assets();
    auto page = assets.get("/index.html");
    ASSERT_TRUE(page);
    // 472 is the decoded length in bytes. The stored-stream test and the configuration test repeat
    // the number, so a change to the page has to be carried to each of them.
    EXPECT_EQ(page->size(), 472u);
    const std::string html = text(*page);
    EXPECT_TRUE(html.starts_with("<!doctype html>\n<!--"));
    EXPECT_NE(html.find("<body></body></html>\n"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<style"), std::string::npos);
    // Each get decodes afresh.
    EXPECT_EQ(assets.get("/index.html"), page);
}

TEST(EmbeddedAssets, ExactPathsOnly) {
    auto assets = kelto::embedded_assets();
    // Lookup is by exact text: a missing or doubled slash, other letter case, a shorter suffix or
    // a trailing slash all miss, and neither "/" nor the empty path falls back to the index page.
    for (const char* path : {"index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "//index.html", "/", ""})
        EXPECT_FALSE(assets.get(path)) << path;
}

TEST(EmbeddedAssets, IteratesStoredStreamsAndHasNoCsp) {
    auto assets = kelto::embedded_assets();
    auto all = assets.iterate();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, "/index.html");
    EXPECT_LT(all[0].second.size(), 472u);  // still compressed
    EXPECT_EQ(kelto::brotli_decode(all[0].second)->size(), 472u);
    // The hash list is empty for the stored page and for an unknown path alike, so an empty list
    // does not tell whether a path exists.
    EXPECT_TRUE(assets.csp_hashes("/index.html").empty());
    EXPECT_TRUE(assets.csp_hashes("/other").empty());
}

TEST(EmbeddedAssets, DamagedStreamsGiveNothing) {
    const auto stored = kelto::embedded_assets().iterate()[0].second;
    std::vector<uint8_t> flipped(stored.begin(), stored.end());
    // XOR with a nonzero value changes the byte whatever it held, so this copy surely differs from
    // the stored stream while keeping its length.
    flipped[flipped.size() / 2] ^= 0x5a;
    std::vector<uint8_t> longer(stored.begin(), stored.end());
    // A complete stream followed by one extra byte must fail too; the decoder may not stop quietly
    // at the end of the stream.
    longer.push_back(0);
    const std::vector<std::vector<uint8_t>> damaged = {
        {},
        std::vector<uint8_t>(stored.begin(), stored.begin() + 1),
        std::vector<uint8_t>(stored.begin(), stored.end() - 1),
        std::vector<uint8_t>(stored.begin(), stored.begin() + stored.size() / 2),
        flipped,
        longer,
    };
    for (const auto& bytes : damaged) {
        EXPECT_FALSE(kelto::brotli_decode(bytes)) << bytes.size();
        // The one-entry table and its bytes outlive the temporary EmbeddedAssets below, which is
        // used only within that statement. Looking up a path that exists but holds a damaged
        // stream must give nothing, not a partial page.
        const kelto::AssetEntry entries[] = {{"/index.html", bytes}};
        EXPECT_FALSE(kelto::EmbeddedAssets(entries).get("/index.html")) << bytes.size();
    }
}

TEST(EmbeddedAssets, GrowsPastTheStoredLength) {
    // 64 KiB of one byte compress to a few bytes; the decoder must grow its buffer many times.
    const std::vector<uint8_t> zeros_stream = {0x1f, 0xff, 0xff, 0xf8, 0x27, 0x00, 0xe2,
                                               0xb1, 0x40, 0x20, 0xf7, 0x1e, 0x00};
    auto decoded = kelto::brotli_decode(zeros_stream);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 65536u);
    // The length alone would not show bytes lost or garbled while the buffer grew, so the content
    // is checked as well. Thirteen input bytes stand for 65536 here.
    EXPECT_TRUE(std::ranges::all_of(*decoded, [](uint8_t b) { return b == 0; }));
}

TEST(AppContext, Configuration) {
    const fw::AppConfig& c = context().config;
    EXPECT_EQ(c.product_name, "Kelto-lumo");
    EXPECT_FALSE(c.main_binary_name);
    EXPECT_EQ(c.version, "1.0.0");
    EXPECT_EQ(c.identifier, "io.kelto.desktop.lumo");
    EXPECT_EQ(c.frontend_dist, "../dist-stub");
    EXPECT_FALSE(c.csp);
    EXPECT_TRUE(c.global_script_object);
    EXPECT_FALSE(c.use_app_id);
    EXPECT_EQ(c.bridge_global, "__KT_BRIDGE__");
    const char* files[] = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"};
    ASSERT_EQ(c.bundle_icons.size(), 5u);
    // Only the start and the tail of each path are fixed: it must be absolute and end in the icon
    // folder plus the file name, in this order. What lies between may differ from one source tree
    // to another.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(c.bundle_icons[i].starts_with("/")) << c.bundle_icons[i];
        EXPECT_TRUE(c.bundle_icons[i].ends_with(std::string("/panels/lumo/desktop-icons/") + files[i]))
            << c.bundle_icons[i];
    }
    EXPECT_EQ(context().pattern, fw::PagePattern::Plain);
    EXPECT_FALSE(context().app_icon);
    ASSERT_TRUE(context().global_scripts);
    ASSERT_EQ(context().global_scripts->size(), 1u);
    // Comparing the data pointers checks identity, not text: the context must refer to the page
    // API script itself rather than hold a copy.
    EXPECT_EQ(context().global_scripts->front().data(), fw::page_api_script().data());
    ASSERT_TRUE(context().assets);
    EXPECT_EQ(context().assets->get("/index.html")->size(), 472u);
    // 112 equals the 20 names in COMMAND_SET plus the 92 commands that acl_test.cpp counts behind
    // core:default, so a change to either set is likely to move this number.
    EXPECT_EQ(context().access.allowed.size(), 112u);
}

TEST(AppContext, PackageInfo) {
    const fw::PackageInfo& p = context().package_info;
    EXPECT_EQ(p.name, context().config.product_name);
    EXPECT_EQ(p.version, (fw::SemVer{1, 0, 0, {}, {}}));
    EXPECT_EQ(p.authors, "Kelto");
    EXPECT_EQ(p.description, "Kelto desktop standalone \xe2\x80\x94 lumo");
    // The size counts UTF-8 bytes, not characters: 25 before the dash, 3 for the dash and 5 after
    // it make 33.
    EXPECT_EQ(p.description.size(), 33u);
    EXPECT_EQ(p.package_name, "kelto_lumo");
}

TEST(AppContext, WindowIcon) {
    ASSERT_TRUE(context().default_window_icon);
    const fw::IconImage& icon = *context().default_window_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Pixels lie row by row with four bytes each, alpha last. For (16, 16) the index is (16 * 32 +
    // 16) * 4 + 3 = 2115.
    auto alpha = [&](uint32_t x, uint32_t y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(16, 16), 255);
    // Six clear pixels at each top corner, six faint ones at each bottom corner, the rest opaque.
    int clear = 0, faint = 0, opaque = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            auto a = alpha(x, y);
            clear += a == 0 && y < 3;
            faint += a == 11 && y > 28;
            opaque += a == 255;
        }
    EXPECT_EQ(clear, 12);
    EXPECT_EQ(faint, 12);
    // The three counters test different alpha values, so no pixel is counted twice. Their sum, 12
    // + 12 + 1000, is the full 1024, which leaves no pixel with another alpha or a clear or faint
    // one outside its rows.
    EXPECT_EQ(opaque, 1024 - 24);
    // Static pixels, not a copy.
    EXPECT_EQ(icon.rgba.data(), kelto::window_icon().rgba.data());
}

}  // namespace
