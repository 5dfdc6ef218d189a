// The update directory: accepted only when it is a directory of ours that no one else can enter.
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support.hpp"
#include "update/update_dir.hpp"

namespace {

using namespace kelto::update;
namespace fs = std::filesystem;

std::string answer(const base::Result<base::UniqueFd>& result) { return result ? "ok" : result.error(); }

mode_t mode_of(const fs::path& path) {
    // Zeroed first, so a failed lstat yields mode 0, which cannot pass for 0700. lstat looks at a
    // link itself, not at its target.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    // The mask drops the file type bits and keeps permissions with the setuid, setgid and sticky
    // bits.
    return st.st_mode & 07777;
}

// The chmod is needed because the umask trims the mode at creation: with umask 022, a wanted 0777
// would come out as 0755.
void make_dir(const fs::path& dir, mode_t mode) {
    fs::create_directory(dir);
    ::chmod(dir.c_str(), mode);
}

TEST(PrivateDir, RefusesWhatOthersCouldControl) {
    struct Case {
        std::string name;
        // Puts the bad entry at a path where nothing exists yet.
        std::function<void(const fs::path& dir)> plant;
        bool root_only = false;
    };
    const std::string refused(NOT_PRIVATE);
    const std::vector<Case> cases = {
        {"link to a private directory",
         [](const fs::path& dir) {
             make_dir(dir.string() + "-elsewhere", 0700);
             // The target is ours and has mode 0700, so the link alone must cause the refusal.
             fs::create_directory_symlink(dir.string() + "-elsewhere", dir);
         }},
        {"dangling link", [](const fs::path& dir) { fs::create_symlink("/nonexistent-target", dir); }},
        {"mode 0777", [](const fs::path& dir) { make_dir(dir, 0777); }},
        {"mode 0710", [](const fs::path& dir) { make_dir(dir, 0710); }},
        {"regular file", [](const fs::path& dir) { update_test::write_file(dir, {}); }},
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
            // Moves on to the next row, where GTEST_SKIP would end the whole test.
            continue;
        }
        update_test::TempDir temp;
        fs::path dir = temp.path() / UPDATE_DIR_NAME;
        c.plant(dir);
        // Permission to create must not lead to repairing or replacing what is there, so the
        // second call still finds it refused.
        EXPECT_EQ(answer(open_private_dir(dir, true)), refused);
        EXPECT_EQ(answer(open_private_dir(dir, false)), refused);
    }
}

TEST(PrivateDir, CreatesPrivatelyAndReuses) {
    update_test::TempDir temp;
    // Two parent levels are absent as well, so creating has to build the whole chain.
    fs::path dir = temp.path() / "missing" / "parents" / UPDATE_DIR_NAME;
    EXPECT_EQ(answer(open_private_dir(dir, false)), "No such file or directory");
    // With no umask, a directory gets every bit its creator asks for, so the 0700 below must come
    // from open_private_dir itself. The mask belongs to the whole process and is put back before
    // an assertion can leave the test.
    mode_t old_mask = ::umask(0);
    auto created = open_private_dir(dir, true);
    ::umask(old_mask);
    ASSERT_EQ(answer(created), "ok");
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(answer(open_private_dir(dir, true)), "ok");
    EXPECT_EQ(answer(open_private_dir(dir, false)), "ok");
}

TEST(PrivateDir, TemporaryDirectoryFromTheEnvironment) {
    ::unsetenv("TMPDIR");
    // An unset and an empty TMPDIR count the same.
    EXPECT_EQ(temp_dir(), "/tmp");
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(temp_dir(), "/tmp");
    ::setenv("TMPDIR", "/var/tmp/x", 1);
    EXPECT_EQ(temp_dir(), "/var/tmp/x");
    EXPECT_EQ(update_dir("/var/tmp/x"), "/var/tmp/x/kelto-update");
    // A trailing slash must not be doubled in the joined path.
    EXPECT_EQ(update_dir("/var/tmp/x/"), "/var/tmp/x/kelto-update");
}

}  // namespace
