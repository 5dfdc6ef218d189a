// Text rules: the feature switch, the directory name, the marker, the hand-off address.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <limits>
#include <vector>

#include "kelto/build_settings.hpp"
#include "shared_signin/clock.hpp"
#include "shared_signin/dir.hpp"
#include "shared_signin/error.hpp"
#include "shared_signin/handoff.hpp"
#include "shared_signin/log.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/switch.hpp"
#include "shared_signin/url.hpp"
#include "support.hpp"

using namespace shared_signin;
using signin_test::ScopedEnv;
using signin_test::TempDir;

// Unset and empty both mean on, and so does a byte that is not valid UTF-8. Only text that trims
// to exactly "0" means off, whether the space around it is ASCII or Unicode.
TEST(Switch, FollowsTrimmedValue) {
    const struct {
        std::optional<std::string> value;
        bool enabled;
    } cases[] = {
        {std::nullopt, true},
        {"", true},
        {"1", true},
        {"false", true},
        {"00", true},
        {"0 0", true},
        {"\xff", true},
        {"0", false},
        {" 0", false},
        {"0\n", false},
        {"\t0\r\n", false},
        {"\xC2\xA0"
         "0\xE3\x80\x80",
         false},
    };
    for (const auto& c : cases) {
        // Lives for one round, so the next case starts from the environment the test was launched
        // with.
        ScopedEnv env("KELTO_SHARED_SIGNIN", c.value);
        EXPECT_EQ(shared_signin_enabled(), c.enabled) << (c.value ? "'" + *c.value + "'" : "unset");
    }
}

// Pins the hash for known homes, since a changed name would send programs of the same user to
// different directories. For an empty home no byte is mixed in, which leaves 84222325, the low
// half of the 64-bit FNV offset basis cbf29ce484222325.
TEST(SigninDir, NameIsFnvOfHome) {
    EXPECT_EQ(signin_dir_name(""), "kelto-signin-84222325");
    EXPECT_EQ(signin_dir_name("/home/user"), "kelto-signin-09ba673d");
    EXPECT_EQ(signin_dir_name("/root"), "kelto-signin-d5b83f0a");
}

TEST(SigninDir, ChoosesBase) {
    using O = std::optional<std::string>;
    // The order is the explicit directory, the runtime directory, the temporary one, then /tmp. An
    // explicit value is taken as it stands, relative or with spaces, and gets no hashed name
    // appended. Empty counts as unset at each step, and a home that is not valid UTF-8 hashes like
    // an empty one, hence 84222325 again.
    const struct {
        O own, runtime, tmp, home;
        std::string dir;
    } cases[] = {
        {"rel/dir", "/run/x", "/t", "/root", "rel/dir"},
        {" spaced ", std::nullopt, std::nullopt, std::nullopt, " spaced "},
        {"", "/run/x", "/t", "/root", "/run/x/kelto-signin-d5b83f0a"},
        {std::nullopt, "", "/t", "/home/user", "/t/kelto-signin-09ba673d"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/tmp/kelto-signin-84222325"},
        {std::nullopt, "/run/x", std::nullopt, "", "/run/x/kelto-signin-84222325"},
        {std::nullopt, "/run/x", std::nullopt, "\xff", "/run/x/kelto-signin-84222325"},
    };
    for (const auto& c : cases) {
        ScopedEnv own("KELTO_SIGNIN_DIR", c.own), runtime("XDG_RUNTIME_DIR", c.runtime), tmp("TMPDIR", c.tmp),
            home("HOME", c.home);
        EXPECT_EQ(signin_dir().string(), c.dir);
    }
}

// Another user (or anything but a directory) under the name in the shared temporary directory:
// a private place of this user instead.
TEST(SigninDir, FallsBackWhenTheSharedOneIsTaken) {
    TempDir tmp;
    const std::string name = signin_dir_name("/home/user");
    // A plain file under the expected name is enough to make the shared place unusable, with no
    // second user needed.
    signin_test::write_file(tmp / name, "");
    using O = std::optional<std::string>;
    // XDG_STATE_HOME counts only when it is absolute; unset or relative, the place falls back to
    // .local/state under the home.
    const struct {
        O state;
        std::string dir;
    } cases[] = {
        {(tmp / "state").string(), (tmp / "state" / name).string()},
        {std::nullopt, "/home/user/.local/state/" + name},
        {"relative", "/home/user/.local/state/" + name},
    };
    for (const auto& c : cases) {
        // The runtime directory must be unset here, or it would be chosen before the temporary one
        // and the blocked name would not matter.
        ScopedEnv own("KELTO_SIGNIN_DIR", std::nullopt), runtime("XDG_RUNTIME_DIR", std::nullopt),
            tmpdir("TMPDIR", tmp.path().string()), home("HOME", "/home/user"), state("XDG_STATE_HOME", c.state);
        EXPECT_EQ(signin_dir().string(), c.dir);
    }
    // With the file swapped for a directory of this user, the same name is accepted again.
    std::filesystem::remove(tmp / name);
    std::filesystem::create_directory(tmp / name);
    // The values set inside the loop were restored when each round ended, so they are set once
    // more.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt), tmpdir("TMPDIR", tmp.path().string()),
        home("HOME", "/home/user");
    EXPECT_EQ(signin_dir(), tmp / name) << "our own directory stays where it is";
}

TEST(Marker, ParsesDecimalStamp) {
    constexpr auto max = std::numeric_limits<int64_t>::max();
    constexpr auto min = std::numeric_limits<int64_t>::min();
    // After trimming, one optional sign and then digits to the end make a stamp; anything else
    // gives 0. A number too large for 64 bits also gives 0 and is not clamped, while the two
    // extreme values themselves still parse.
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
    EXPECT_EQ(read_signed_out_at(tmp / "missing"), 0);
    // The directory exists this time and only the file in it is missing.
    EXPECT_EQ(read_signed_out_at(tmp.path()), 0);
    signin_test::write_file(tmp / "signed-out-at", " 42 \n");
    EXPECT_EQ(read_signed_out_at(tmp.path()), 42);
    // One bad byte spoils the whole text: the result is 0, not the 4 in front of it.
    signin_test::write_file(tmp / "signed-out-at", "4\xff");
    EXPECT_EQ(read_signed_out_at(tmp.path()), 0);
    // A link in place of the directory is not ours to read.
    signin_test::write_file(tmp / "signed-out-at", "42\n");
    // The target holds a valid 42, so a 0 read through the link can only come from refusing the
    // link.
    std::filesystem::create_directory_symlink(tmp.path(), tmp / "link");
    EXPECT_EQ(read_signed_out_at(tmp / "link"), 0);
}

// A new stamp is the current time or the old stamp plus one, whichever is larger, so stamps grow
// even when the clock stands still or goes back.
TEST(Marker, WritesGrowingStamps) {
    TempDir tmp;
    const auto dir = tmp / "a" / "b";
    const int64_t before = now_millis();
    write_signed_out_at(dir);  // creates the directories
    const int64_t first = read_signed_out_at(dir);
    EXPECT_GE(first, before);
    EXPECT_LE(first, now_millis());
    EXPECT_EQ(signin_test::read_file(dir / "signed-out-at"), std::to_string(first) + "\n");

    write_signed_out_at(dir);
    // Strictly greater, although both writes may fall into the same millisecond.
    EXPECT_GT(read_signed_out_at(dir), first);

    // A stamp far in the past gives way to the current time; plain counting would yield 1001.
    signin_test::write_file(dir / "signed-out-at", "1000\n");
    write_signed_out_at(dir);
    EXPECT_GE(read_signed_out_at(dir), before);

    // A stamp one hour ahead, as after the clock was set back: the current time would be lower, so
    // the value moves on by one per write.
    const int64_t ahead = now_millis() + 3'600'000;
    signin_test::write_file(dir / "signed-out-at", std::to_string(ahead) + "\n");
    write_signed_out_at(dir);
    EXPECT_EQ(read_signed_out_at(dir), ahead + 1);
    write_signed_out_at(dir);
    EXPECT_EQ(read_signed_out_at(dir), ahead + 2);

    // At the largest value there is no room for plus one, so the stamp stays there and does not
    // overflow to a negative number.
    signin_test::write_file(dir / "signed-out-at", "9223372036854775807\n");
    write_signed_out_at(dir);
    EXPECT_EQ(read_signed_out_at(dir), std::numeric_limits<int64_t>::max());
}

// Checks that a second write reuses the existing file, by its inode number and by the directory
// holding nothing else.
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
    EXPECT_EQ(before.st_ino, after.st_ino) << "the same file, not a renamed one";
    // A write that went through a temporary file could leave a second name here.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"signed-out-at"}) << "no temporary file";
}

// Whatever stands under the marker's name, reading answers 0 at once and writing neither blocks
// nor reaches through a link.
TEST(Marker, OddFilesReadAsZeroAtOnce) {
    enum class Kind { LinkToFile, LinkToZero, Fifo, Directory, Large };
    for (const Kind kind : {Kind::LinkToFile, Kind::LinkToZero, Kind::Fifo, Kind::Directory, Kind::Large}) {
        // A new directory for each kind, as all of them stand under the same marker name.
        TempDir tmp;
        const auto marker = tmp / "signed-out-at";
        signin_test::write_file(tmp / "target", "42\n");
        switch (kind) {
        case Kind::LinkToFile: std::filesystem::create_symlink(tmp / "target", marker); break;
        // Reading this to its end would never finish.
        case Kind::LinkToZero: std::filesystem::create_symlink("/dev/zero", marker); break;
        // With no process at the other end, a plain blocking open of a FIFO would hang.
        case Kind::Fifo: ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0); break;
        case Kind::Directory: std::filesystem::create_directory(marker); break;
        // The text would trim to 42, so reading 0 shows that the file's size is limited, not that
        // its content is malformed. The write then replaces it with a proper stamp.
        case Kind::Large: signin_test::write_file(marker, std::string(60, ' ') + "42\n" + std::string(1 << 20, ' '));
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(read_signed_out_at(tmp.path()), 0) << static_cast<int>(kind);
        write_signed_out_at(tmp.path());
        // Only a regular file is written, in place.
        EXPECT_EQ(read_signed_out_at(tmp.path()) > 0, kind == Kind::Large) << static_cast<int>(kind);
        // The time covers both reads and the write, so a call that blocks or reads without end
        // shows up here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << static_cast<int>(kind);
        // Holds for both link kinds and the rest: the write must leave the 42 in the target alone.
        EXPECT_EQ(signin_test::read_file(tmp / "target"), "42\n") << "a link is not followed";
    }
}

TEST(Clock, NowMillisIsWallClock) {
    const auto expected = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // Allows a second between the two clock readings. Today's milliseconds are far below 2 to the
    // power 53, so the conversion to double loses nothing.
    EXPECT_NEAR(static_cast<double>(now_millis()), static_cast<double>(expected), 1000.0);
}

TEST(Url, PercentEncode) {
    // Encoding works byte by byte with upper-case hex, so a two-byte UTF-8 letter gives two
    // escapes, and a space becomes %20, not a plus. The last text passes its length of 8 because
    // it starts with a zero byte, where a plain C string would end.
    const struct {
        std::string text, encoded;
    } cases[] = {
        {"a b+c/\xC3\xA9", "a%20b%2Bc%2F%C3%A9"},
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {std::string("\0\xff:?&=#%", 8), "%00%FF%3A%3F%26%3D%23%25"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded);
}

TEST(Url, PathOfAddress) {
    const struct {
        std::string address, path;
    } cases[] = {
        {std::string(kelto::settings::START_ADDRESS), "/app/lumo?standalone=1&sv=1.0.0.13"},
        {"https://app.kelto.tv", "/"},
        {"https://app.kelto.tv?x=1", "/?x=1"},
        {"https://app.kelto.tv#f", "/#f"},
        {"https://app.kelto.tv//a//b", "/a//b"},
        {"https://app.kelto.tv///", "/"},
        {"app.kelto.tv/path", "/path"},
        {"app.kelto.tv", "/"},
        {"  https://app.kelto.tv/x?y#z \n", "/x?y#z"},
        {"a://b://c/d", "/c/d"},
        {"https://h/%41?q=%20", "/%41?q=%20"},
        {"", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(url_path(c.address), c.path) << c.address;
}

TEST(Url, HandoffAddress) {
    // The path carries its own ?, & and =, which must be encoded so that the whole of it stays the
    // single value of next.
    const std::string next = url_path(kelto::settings::START_ADDRESS);
    EXPECT_EQ(session_handoff_url("T-1/+x", next),
              std::string(kelto::settings::SERVICE_ORIGIN) +
                  "/api/sso/session?ticket=T-1%2F%2Bx&next=%2Fapp%2Flumo%3Fstandalone%3D1%26sv%3D1.0.0.13");
}

TEST(Words, ErrorsAndLogLine) {
    // The line brings its own prefix and line end, so callers pass only the message.
    EXPECT_EQ(signin_line("forget: no record"), "[kelto-signin] forget: no record\n");
    // The words are fixed text, so rewording one in the code has to be a deliberate change here
    // too.
    const struct {
        SigninError error;
        std::string_view word;
    } errors[] = {
        {SigninError::busy(), "busy"},
        {SigninError::refused(), "refused"},
        {SigninError::no_vault(), "no-vault"},
        {SigninError::bad_token(), "bad-token"},
        {SigninError::bad_ticket(), "bad-ticket"},
        {SigninError::unavailable(), "unavailable"},
        {SigninError::bad_reply(), "bad-reply"},
    };
    for (const auto& e : errors) EXPECT_EQ(display_word(e.error), e.word);
    // Network failures map onto sign-in errors; Offline becomes unavailable, though the hand-off
    // words below do say "offline".
    EXPECT_EQ(signin_error_of(NetError::Refused), SigninError::refused());
    EXPECT_EQ(signin_error_of(NetError::Offline), SigninError::unavailable());
    EXPECT_EQ(signin_error_of(NetError::BadReply), SigninError::bad_reply());
    EXPECT_EQ(handoff_failure_word(HandoffFailure::NoRecord), "no-record");
    EXPECT_EQ(handoff_failure_word(HandoffFailure::Refused), "refused");
    EXPECT_EQ(handoff_failure_word(HandoffFailure::Offline), "offline");
    EXPECT_EQ(handoff_failure_word(HandoffFailure::Busy), "busy");
    EXPECT_EQ(handoff_failure_word(HandoffFailure::NoVault), "no-vault");
}
