// Installer name cleaning and kinds.
#include <gtest/gtest.h>

#include "update/name.hpp"

namespace {

using namespace kelto::update;

struct NameCase {
    // The raw name as a page might give it. Rows with a NUL byte inside pass an explicit length,
    // since a plain literal would stop at the NUL.
    std::string filename;
    std::string cleaned;  // empty: "bad installer name"
    // Empty for a name that cleans well but has no known extension. Rows whose cleaning fails
    // leave it empty too, and there it is not compared.
    std::optional<InstallerKind> kind;
};

TEST(InstallerName, CleansAndKnowsKinds) {
    using enum InstallerKind;
    // Both slashes separate directories, and the length limit applies to what follows the last
    // one: 124 letters plus ".deb" make 128 and pass even behind a "/", while 125 plus 4 make 129
    // and fail. Four Cyrillic letters before ".deb" are dropped, then the leading dot goes, so
    // "deb" is left with no extension and no kind.
    const std::vector<NameCase> cases = {
        {"../../x.deb", "x.deb", Deb},
        {"C:\\Users\\me\\Downloads\\Setup.EXE", "Setup.EXE", Exe},
        {"my setup (1).deb", "mysetup1.deb", Deb},
        {"\xd0\xbf\xd1\x80\xd0\xbe\xd0\xb3.deb", "deb", std::nullopt},
        {"x.deb.", "x.deb", Deb},
        {".deb", "deb", std::nullopt},
        {"...x.msi...", "x.msi", Msi},
        {"Lumo-1.2_x86_64.AppImage", "Lumo-1.2_x86_64.AppImage", AppImage},
        {std::string("a\0b.exe", 7), "ab.exe", Exe},
        {"x.exe.deb", "x.exe.deb", Deb},
        {"x.tar.gz", "x.tar.gz", std::nullopt},
        {"x.deb/", "", {}},
        {"dir\\", "", {}},
        {"", "", {}},
        {"...", "", {}},
        {"(){}", "", {}},
        {std::string(124, 'a') + ".deb", std::string(124, 'a') + ".deb", Deb},
        {std::string(125, 'a') + ".deb", "", {}},
        {"/" + std::string(124, 'b') + ".deb", std::string(124, 'b') + ".deb", Deb},
        {std::string(10'000, 'c') + ".exe", "", {}},
        {std::string(9'000, '/') + "y.deb", "y.deb", Deb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename.substr(0, 40));
        auto cleaned = clean_installer_name(c.filename);
        if (c.cleaned.empty()) {
            // Asserted, not expected, because error() below may be read only on a failed result.
            ASSERT_FALSE(cleaned);
            EXPECT_EQ(cleaned.error(), "bad installer name");
            continue;
        }
        ASSERT_TRUE(cleaned) << cleaned.error();
        EXPECT_EQ(*cleaned, c.cleaned);
        EXPECT_EQ(installer_kind(*cleaned), c.kind);
    }
}

TEST(InstallerName, StartedNamesAreBeyondEveryBegin) {
    using namespace std::string_literals;
    for (const std::string& name :
         {"x.deb"s, "Setup.EXE"s, "Lumo-1.2_x86_64.AppImage"s, std::string(124, 'a') + ".msi"}) {
        const std::string started = started_name(name);
        SCOPED_TRACE(started.substr(0, 40));
        // Marking a name as started must leave its extension readable, so the kind stays the same.
        EXPECT_EQ(installer_kind(started), installer_kind(name));
        // Whatever the page names, cleaning never gives a started name.
        for (const std::string& filename :
             {started, "dir/" + started, "..\\" + started, "." + started, started + ".", "x/./" + started}) {
            auto cleaned = clean_installer_name(filename);
            // Refusal passes as well, since these variants may be too long or end in nothing
            // usable.
            EXPECT_TRUE(!cleaned || !cleaned->starts_with('.')) << filename;
            EXPECT_NE(cleaned.value_or(""), started) << filename;
        }
    }
}

}  // namespace
