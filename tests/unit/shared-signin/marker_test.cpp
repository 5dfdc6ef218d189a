// The signed-out-at marker: its text, reading and writing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "shared_signin/clock.hpp"
#include "shared_signin/marker.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

using namespace shared_signin;
using test_support::TempDir;

TEST(Marker, ParsesDecimalStamp) {
    constexpr auto max = std::numeric_limits<int64_t>::max();
    constexpr auto min = std::numeric_limits<int64_t>::min();
    // Zero doubles as the answer for text that is no number. Spaces around the number are dropped,
    // inside it they spoil it, and at most one sign is accepted. Both ends of the int64_t range
    // parse exactly, while twenty nines overflow and give 0 instead of being clamped to the
    // maximum.
    const struct {
        std::string text;
        int64_t value;
    } cases[] = {
        {"42", 42},
        {" 42 \n", 42},
        {"+42", 42},
        {"-5", -5},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"4 2", 0},
        {"abc", 0},
        {"1.5", 0},
        {"+-5", 0},
        {"--5", 0},
        {"99999999999999999999", 0},
        {"\xff"
         "42",
         0},
        {"9223372036854775807", max},
        {"-9223372036854775808", min},
        {"\xC2\xA0"
         "42\xE2\x80\x83",
         42},
        {"42\n\n", 42},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_signed_out_at(c.text), c.value) << "'" << c.text << "'";
}

TEST(Marker, ReadsFileOrZero) {
    TempDir tmp;
    // A missing directory and a directory without a marker give the same answer, so a caller needs
    // no check of its own beforehand.
    EXPECT_EQ(read_signed_out_at(tmp / "missing"), 0);
    EXPECT_EQ(read_signed_out_at(tmp.path()), 0);
    test_support::write_file(tmp / "signed-out-at", " 42 \n");
    EXPECT_EQ(read_signed_out_at(tmp.path()), 42);
    // One bad byte voids the whole text; the leading 4 is not salvaged.
    test_support::write_file(tmp / "signed-out-at", "4\xff");
    EXPECT_EQ(read_signed_out_at(tmp.path()), 0);
    // A link in place of the directory is not ours to read.
    test_support::write_file(tmp / "signed-out-at", "42\n");
    std::filesystem::create_directory_symlink(tmp.path(), tmp / "link");
    EXPECT_EQ(read_signed_out_at(tmp / "link"), 0);
}

TEST(Marker, WritesGrowingStamps) {
    TempDir tmp;
    const auto dir = tmp / "a" / "b";
    // Taken before the write, so the stamp can be held between two clock readings.
    const int64_t before = now_millis();
    write_signed_out_at(dir);  // creates the directories
    const int64_t first = read_signed_out_at(dir);
    EXPECT_GE(first, before);
    EXPECT_LE(first, now_millis());
    EXPECT_EQ(test_support::read_file(dir / "signed-out-at"), std::to_string(first) + "\n");

    // Both writes may fall within one millisecond. The stamp must grow even then, so the clock
    // alone isn't enough and the old value has to be read first.
    write_signed_out_at(dir);
    EXPECT_GT(read_signed_out_at(dir), first);

    test_support::write_file(dir / "signed-out-at", "1000\n");
    write_signed_out_at(dir);
    EXPECT_GE(read_signed_out_at(dir), before);

    // An hour ahead of the clock, in milliseconds. The new stamp is the later of the current time
    // and the old stamp plus one: here ahead + 1, then ahead + 2, while the old 1000 above gave
    // way to the current time.
    const int64_t ahead = now_millis() + 3'600'000;
    test_support::write_file(dir / "signed-out-at", std::to_string(ahead) + "\n");
    write_signed_out_at(dir);
    EXPECT_EQ(read_signed_out_at(dir), ahead + 1);
    write_signed_out_at(dir);
    EXPECT_EQ(read_signed_out_at(dir), ahead + 2);

    // Nothing is larger than this, so the stamp stays put; adding one would overflow.
    test_support::write_file(dir / "signed-out-at", "9223372036854775807\n");
    write_signed_out_at(dir);
    EXPECT_EQ(read_signed_out_at(dir), std::numeric_limits<int64_t>::max());
}

TEST(Marker, RewrittenInPlace) {
    TempDir tmp;
    const auto dir = tmp / "signin";
    write_signed_out_at(dir);
    EXPECT_EQ(std::filesystem::status(dir).permissions(), std::filesystem::perms::owner_all) << "made 0700 by mkdir";
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat((dir / "signed-out-at").c_str(), &before), 0);
    write_signed_out_at(dir);
    ASSERT_EQ(::stat((dir / "signed-out-at").c_str(), &after), 0);
    // An equal inode number shows that the second write reused the file. Replacing it by a rename
    // would bring in a new inode.
    EXPECT_EQ(before.st_ino, after.st_ino) << "the same file, not a renamed one";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"signed-out-at"}) << "no temporary file";
}

// Whatever stands under the marker's name, reading answers 0 at once and writing neither blocks
// nor reaches through a link.
TEST(Marker, OddFilesReadAsZeroAtOnce) {
    enum class Kind { LinkToFile, LinkToZero, Fifo, Directory, Large };
    for (const Kind kind : {Kind::LinkToFile, Kind::LinkToZero, Kind::Fifo, Kind::Directory, Kind::Large}) {
        TempDir tmp;
        const auto marker = tmp / "signed-out-at";
        // Holds a valid stamp, so reading through the link would show up as 42 and writing through
        // it as changed text.
        test_support::write_file(tmp / "target", "42\n");
        switch (kind) {
        case Kind::LinkToFile: std::filesystem::create_symlink(tmp / "target", marker); break;
        // This device never reaches end of file, so following the link and reading to the end
        // would not finish.
        case Kind::LinkToZero: std::filesystem::create_symlink("/dev/zero", marker); break;
        // Nobody has the other end open, so a plain blocking open would hang here.
        case Kind::Fifo: ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0); break;
        case Kind::Directory: std::filesystem::create_directory(marker); break;
        // Trimmed, this text would be a valid 42. It must read as 0 because of its length, without
        // the megabyte being taken for padding.
        case Kind::Large: test_support::write_file(marker, std::string(60, ' ') + "42\n" + std::string(1 << 20, ' '));
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(read_signed_out_at(tmp.path()), 0) << static_cast<int>(kind);
        write_signed_out_at(tmp.path());
        // Only a regular file is written, in place.
        EXPECT_EQ(read_signed_out_at(tmp.path()) > 0, kind == Kind::Large) << static_cast<int>(kind);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << static_cast<int>(kind);
        EXPECT_EQ(test_support::read_file(tmp / "target"), "42\n") << "a link is not followed";
    }
}
