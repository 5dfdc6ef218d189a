// The owned-directory check, for both strictness levels its callers use.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/owned_dir.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

class OwnedDir : public ::testing::Test {
protected:
    // Must stay declared before root_, whose initialiser reads its path.
    test_support::TempDir temp_{"base-owned"};
    fs::path root_ = temp_.path();
};

TEST_F(OwnedDir, CreatesPrivately) {
    const auto dir = root_ / "a" / "b";
    // Neither level exists yet, so both a and b have to be created. The last argument holds the
    // permission bits that must not be set on the directory.
    auto fd = base::open_owned_directory(dir, true, 077);
    ASSERT_TRUE(fd.has_value()) << fd.error().text;
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(base::open_owned_directory(root_ / "missing", false, 077).has_value());
    // A directory that is merely missing is an error but not a refusal, so callers can tell the
    // two apart.
    EXPECT_FALSE(base::open_owned_directory(root_ / "missing", false, 077).error().refused);
}

TEST_F(OwnedDir, RefusesWhatIsNotOursAlone) {
    const auto open = root_ / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    // The umask may have removed bits from the mode given to mkdir; chmod sets it exactly.
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    // Mode 0755 shares no bits with the group and other write mask 022, but has 055 in common with
    // 077, so the same directory passes here and fails below.
    EXPECT_TRUE(base::open_owned_directory(open, false, S_IWGRP | S_IWOTH).has_value());
    const auto entered = base::open_owned_directory(open, false, 077);
    ASSERT_FALSE(entered.has_value());
    EXPECT_TRUE(entered.error().refused);
    EXPECT_EQ(entered.error().text, "the directory is open to others");

    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const auto written = base::open_owned_directory(open, false, S_IWGRP | S_IWOTH);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text, "the directory is writable by others");

    const auto link = root_ / "link";
    fs::create_directory_symlink(open, link);
    // Creation is allowed in this call, yet the existing link must not be accepted.
    const auto linked = base::open_owned_directory(link, true, 077);
    ASSERT_FALSE(linked.has_value());
    EXPECT_TRUE(linked.error().refused);  // the kernel answers ELOOP or ENOTDIR: either is a refusal

    const auto file = root_ / "file";
    test_support::write_file(file, "x");
    // Unlike the missing directory above, a regular file at the path counts as a refusal.
    const auto not_dir = base::open_owned_directory(file, false, 077);
    ASSERT_FALSE(not_dir.has_value());
    EXPECT_TRUE(not_dir.error().refused);
}

}  // namespace
