// Download file names: the safe form of a suggested name and its numbered forms.
#include <gtest/gtest.h>

#include <string>

#include "download_name.hpp"

namespace {

using fw::MAX_DOWNLOAD_NAME;
using fw::numbered_download_name;
using fw::safe_download_name;

TEST(SafeDownloadName, Table) {
    // The cases cover four rules: only the part after the last slash or backslash counts, leading
    // dots and outer spaces go, control bytes are dropped, and a name with nothing left becomes
    // `download`. Thus `dir/` has an empty last part and gives `download`, while bytes above 0x7f
    // stay.
    struct Case {
        std::string suggested;
        std::string safe;
    } cases[] = {
        {"notes.txt", "notes.txt"},
        {"thesis final.odt", "thesis final.odt"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\evil.exe", "evil.exe"},
        {"dir/", "download"},
        {".hidden", "hidden"},
        {"...", "download"},
        {". .profile", "profile"},
        {"  name.txt  ", "name.txt"},
        {"a\x01"
         "b\x1f"
         "c\x7f.txt",
         "abc.txt"},
        {"line\nbreak\r.txt", "linebreak.txt"},
        {std::string("nul\0byte.txt", 12), "nulbyte.txt"},
        {"", "download"},
        {"\x01\x02", "download"},
        {"caf\xc3\xa9.pdf", "caf\xc3\xa9.pdf"},
        {"archive.tar.gz", "archive.tar.gz"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_download_name(c.suggested), c.safe) << c.suggested;
}

// The limit counts bytes, and the stem is shortened rather than the extension.
TEST(SafeDownloadName, LongNamesKeepTheirExtensionAndWholeCharacters) {
    std::string stem(300, 'a');
    std::string cut = safe_download_name(stem + ".pdf");
    EXPECT_EQ(cut, std::string(MAX_DOWNLOAD_NAME - 4, 'a') + ".pdf");

    // Two-byte characters: the cut never splits one.
    std::string wide;
    for (int i = 0; i < 150; ++i) wide += "\xc3\xa9";
    cut = safe_download_name("x" + wide + ".txt");
    EXPECT_LE(cut.size(), MAX_DOWNLOAD_NAME);
    EXPECT_TRUE(cut.ends_with(".txt"));
    // Taking off the one byte of `x` and the four of `.txt` leaves only two-byte characters, so an
    // odd rest would mean that one was split.
    EXPECT_EQ((cut.size() - 1 - 4) % 2, 0u) << cut.size();

    // An "extension" as long as the name is no extension: the name is cut at its end.
    cut = safe_download_name("a." + stem);
    // Here the part after the dot is 300 bytes, too long to be kept whole, so a plain prefix is
    // expected.
    EXPECT_EQ(cut, ("a." + stem).substr(0, MAX_DOWNLOAD_NAME));
}

// The number goes before the last extension only, or at the end when there is none; 0 leaves the
// name as it is.
TEST(NumberedDownloadName, Table) {
    struct Case {
        std::string name;
        unsigned n;
        std::string numbered;
    } cases[] = {
        {"notes.txt", 0, "notes.txt"},       {"notes.txt", 1, "notes (1).txt"},
        {"notes.txt", 12, "notes (12).txt"}, {"archive.tar.gz", 2, "archive.tar (2).gz"},
        {"README", 3, "README (3)"},         {"download", 1, "download (1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(numbered_download_name(c.name, c.n), c.numbered) << c.name << " " << c.n;
}

}  // namespace
