// The update directory: accepted only when it is a directory of ours that no one else can enter.
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"
#include "update/update_dir.hpp"

namespace {

using namespace kelto::update;
namespace fs = std::filesystem;

// Turns a result into text, so a failed comparison prints the actual error.
std::string answer(const base::Result<base::UniqueFd>& result) { return result ? "ok" : result.error(); }
std::string answer_of(const base::Result<OpenDir>& result) { return result ? "ok" : result.error(); }

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    // Leaves the permission bits and drops the file type, so the value can be compared with plain
    // 0700.
    return st.st_mode & 07777;
}

// The mode is set in a second step because at creation the umask would take bits away from it.
void make_dir(const fs::path& dir, mode_t mode) {
    fs::create_directory(dir);
    ::chmod(dir.c_str(), mode);
}

TEST(PrivateDir, RefusesWhatOthersCouldControl) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& dir)> plant;
        // Giving a directory to another user takes root, so such rows are passed over otherwise.
        bool root_only = false;
    };
    const std::string refused(NOT_PRIVATE);
    // Each row breaks one condition: being a real directory, being closed to group and others, or
    // being ours. Mode 0710 is refused although it lets the group only pass through and not list.
    const std::vector<Case> cases = {
        {"link to a private directory",
         [](const fs::path& dir) {
             make_dir(dir.string() + "-elsewhere", 0700);
             fs::create_directory_symlink(dir.string() + "-elsewhere", dir);
         }},
        {"dangling link", [](const fs::path& dir) { fs::create_symlink("/nonexistent-target", dir); }},
        {"mode 0777", [](const fs::path& dir) { make_dir(dir, 0777); }},
        {"mode 0710", [](const fs::path& dir) { make_dir(dir, 0710); }},
        {"regular file", [](const fs::path& dir) { test_support::write_bytes(dir, {}); }},
        {"other owner",
         [](const fs::path& dir) {
             make_dir(dir, 0700);
             ASSERT_EQ(::chown(dir.c_str(), 54321, 54321), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.root_only && ::geteuid() != 0) {
            std::cout << "skipping \"" << c.name << "\": needs root to hand a directory to another user\n";
            continue;
        }
        // A new parent for each row, so nothing planted earlier is in the way.
        test_support::TempDir temp;
        fs::path dir = temp.path() / UPDATE_DIR_NAME;
        c.plant(dir);
        // Called with creation allowed and then without; neither may accept or mend the entry.
        EXPECT_EQ(answer(open_private_dir(dir, true)), refused);
        EXPECT_EQ(answer(open_private_dir(dir, false)), refused);
    }
}

TEST(PrivateDir, CreatesPrivatelyAndReuses) {
    test_support::TempDir temp;
    fs::path dir = temp.path() / "missing" / "parents" / UPDATE_DIR_NAME;
    // Without leave to create, an absent path gives the system's own error text and not the
    // refusal.
    EXPECT_EQ(answer(open_private_dir(dir, false)), "No such file or directory");
    // Clears the process-wide umask to show that the private mode comes from the call and not from
    // the mask. It is restored before the first assertion, which could return early.
    mode_t old_mask = ::umask(0);
    auto created = open_private_dir(dir, true);
    ::umask(old_mask);
    ASSERT_EQ(answer(created), "ok");
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(answer(open_private_dir(dir, true)), "ok");
    EXPECT_EQ(answer(open_private_dir(dir, false)), "ok");
}

// The shared name taken by another user: another directory of ours stands in, once chosen for
// good, and theirs is left as it was.
TEST(PrivateDir, AnotherUsersNameGetsAStandIn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a directory to another user";
    struct Case {
        std::string name;
        bool runtime;
        std::function<void(const fs::path& shared)> plant;
    };
    // Uid 65534 serves as the other user; the test itself runs as root. The second row shows that
    // a private mode does not help when the owner is wrong, and the third that a link's own owner
    // counts even if its target is absent.
    const std::vector<Case> cases = {
        {"their directory, a runtime directory", true,
         [](const fs::path& shared) {
             make_dir(shared, 0755);
             test_support::write_bytes(shared / "theirs.deb", update_test::bytes_of("theirs"));
             ASSERT_EQ(::chown((shared / "theirs.deb").c_str(), 65534, 65534), 0);
             ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
         }},
        {"their private directory, no runtime directory", false,
         [](const fs::path& shared) {
             make_dir(shared, 0700);
             ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
         }},
        {"their link, no runtime directory", false,
         [](const fs::path& shared) {
             fs::create_directory_symlink("/nonexistent-target", shared);
             // lchown changes the link itself; chown would follow it to the absent target and
             // fail.
             ASSERT_EQ(::lchown(shared.c_str(), 65534, 65534), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir temp;
        const fs::path shared = temp.path() / UPDATE_DIR_NAME;
        c.plant(shared);
        // Taken after planting and compared at the end, to show that their entry was not touched.
        struct stat before {};
        ASSERT_EQ(::lstat(shared.c_str(), &before), 0);
        // The runtime directory is only named here, not made, so open_update_dir has to create it.
        const UpdatePlaces places{temp.str(), c.runtime ? (temp.path() / "runtime").string() : ""};
        std::vector<std::string> notes;
        // Copies each line, because a string_view need not stay valid after the call.
        const Note note = [&](std::string_view line) { notes.emplace_back(line); };
        // Goes in empty and comes back with the chosen path; passing it again is what makes the
        // choice last.
        std::string stand_in;
        auto first = open_update_dir(stand_in, places, note);
        ASSERT_TRUE(first) << first.error();
        if (c.runtime) {
            EXPECT_EQ(first->path, update_dir(places.runtime));
        } else {
            EXPECT_TRUE(first->path.starts_with(shared.string() + "-")) << first->path;
            // The seven extra characters are the dash and a suffix of six.
            EXPECT_EQ(first->path.size(), shared.string().size() + 7);
        }
        EXPECT_EQ(stand_in, first->path);
        EXPECT_EQ(mode_of(first->path), 0700u);
        // Exactly one line, naming both the path given up and the one used.
        EXPECT_EQ(notes, std::vector<std::string>{"update directory " + shared.string() +
                                                  " belongs to another user; using " + first->path + " instead"});
        // The same process keeps its stand-in and says nothing more.
        auto again = open_update_dir(stand_in, places, note);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(again->path, first->path);
        EXPECT_EQ(notes.size(), 1u);
        // Another process without a runtime directory gets a fresh one of its own.
        std::string other_stand_in;
        auto other = open_update_dir(other_stand_in, places, {});
        ASSERT_TRUE(other) << other.error();
        // Equal with a runtime directory, different without one.
        EXPECT_EQ(other->path == first->path, c.runtime);
        struct stat after {};
        ASSERT_EQ(::lstat(shared.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // The same inode shows that the entry was not removed and made again under its old name.
        EXPECT_EQ(after.st_ino, before.st_ino);
        // Only the row with a runtime directory plants a file. The listing shows that nothing was
        // added beside it, and the read that its contents are unchanged.
        if (c.runtime) {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(shared)) names.push_back(entry.path().filename());
            EXPECT_EQ(names, std::vector<std::string>{"theirs.deb"});
            EXPECT_EQ(test_support::read_bytes(shared / "theirs.deb"), update_test::bytes_of("theirs"));
        }
    }
}

// Our own name, however wrong, is refused as before: no stand-in, nothing said.
TEST(PrivateDir, OurOwnOpenDirectoryIsStillRefused) {
    test_support::TempDir temp;
    const fs::path shared = temp.path() / UPDATE_DIR_NAME;
    // Owned by us but open to everyone, so the mode is at fault and not the owner.
    make_dir(shared, 0777);
    std::vector<std::string> notes;
    std::string stand_in;
    auto dir = open_update_dir(stand_in, {temp.str(), (temp.path() / "runtime").string()},
                               [&](std::string_view line) { notes.emplace_back(line); });
    EXPECT_EQ(answer_of(dir), std::string(NOT_PRIVATE));
    EXPECT_TRUE(stand_in.empty());
    EXPECT_TRUE(notes.empty());
    // The runtime directory must not even be created when the shared name is refused.
    EXPECT_FALSE(fs::exists(temp.path() / "runtime"));
    // Free: the usual directory, made private.
    fs::remove(shared);
    // The same stand_in goes in again, still empty after the refusal, so the usual name is tried
    // afresh.
    dir = open_update_dir(stand_in, {temp.str(), ""}, {});
    ASSERT_EQ(answer_of(dir), "ok");
    EXPECT_EQ(dir->path, shared.string());
    EXPECT_EQ(mode_of(shared), 0700u);
    EXPECT_TRUE(stand_in.empty());
}

TEST(PrivateDir, TemporaryDirectoryFromTheEnvironment) {
    ::unsetenv("TMPDIR");
    EXPECT_EQ(temp_dir(), "/tmp");
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(temp_dir(), "/tmp");
    ::setenv("TMPDIR", "/var/tmp/x", 1);
    EXPECT_EQ(temp_dir(), "/var/tmp/x");
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    // An empty variable counts as having no runtime directory.
    EXPECT_EQ(update_places().runtime, "");
    ::setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
    // Both variables are read at the time of the call, so the values set just before apply.
    EXPECT_EQ(update_places().temp, "/var/tmp/x");
    EXPECT_EQ(update_places().runtime, "/run/user/7");
    EXPECT_EQ(update_dir("/var/tmp/x"), "/var/tmp/x/kelto-update");
    EXPECT_EQ(update_dir("/var/tmp/x/"), "/var/tmp/x/kelto-update");
}

}  // namespace
