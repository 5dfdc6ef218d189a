// A finished download's file takes a free name beside the files already there, by every
// placement, and its staging directory goes with what is left in it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "download_place.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using fw::move_to_free_name;
using fw::Placement;
using fw::StagingDir;

using test_support::write_file;

// A file that cannot be read gives an empty string, so comparisons fail instead of the helper
// throwing.
std::string read(const fs::path& p) { return test_support::read_file(p).value_or(""); }

// Every entry of a folder: name -> bytes, "->target" for a link, "/" for a directory.
std::map<std::string, std::string> listing(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto name = e.path().filename().string();
        // Links are tested first because is_directory() follows them: a link to a directory would
        // otherwise be listed as a directory.
        out[name] = e.is_symlink()     ? "->" + fs::read_symlink(e.path()).string()
                    : e.is_directory() ? "/"
                                       : read(e.path());
    }
    return out;
}

class DownloadPlace : public ::testing::Test {
protected:
    // Declared before root_, which is initialised from its path.
    test_support::TempDir temp_{"download-place"};
    fs::path root_ = temp_.path();
};

TEST_F(DownloadPlace, StagingDirIsFreshPrivateAndGoesWithItsFiles) {
    // A name the staging directory could have had is the user's and stays.
    write_file(root_ / ".partial-download-XXXXXX", "mine");
    std::string path;
    {
        // The inner scope ends the staging directory's life, so the checks after it see what its
        // destructor left behind.
        auto staging = StagingDir::create(root_.string());
        ASSERT_TRUE(staging) << staging.error();
        path = staging->path();
        EXPECT_EQ(fs::path(path).parent_path(), root_);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // The mask includes the set-id and sticky bits, so the mode must be exactly 0700: access
        // for the owner and nobody else.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        write_file(fs::path(path) / "notes.txt.wkdownload", "part");
        write_file(fs::path(path) / "notes.txt.wkdownload~", "older part");
    }
    EXPECT_FALSE(fs::exists(path));
    // The whole folder is compared, so a stray file would show as well as a lost one.
    EXPECT_EQ(listing(root_), (std::map<std::string, std::string>{{".partial-download-XXXXXX", "mine"}}));
}

TEST_F(DownloadPlace, StagingDirInAMissingFolderFails) {
    EXPECT_FALSE(StagingDir::create((root_ / "missing").string()));
}

TEST_F(DownloadPlace, EveryPlacementTakesTheFirstFreeNameAndReplacesNothing) {
    for (Placement placement : {Placement::Rename, Placement::Link, Placement::Copy}) {
        SCOPED_TRACE(int(placement));
        // Each placement gets its own folder, so a file placed by one cannot take a name from the
        // next.
        const fs::path to = root_ / ("to-" + std::to_string(int(placement)));
        fs::create_directory(to);
        write_file(to / "notes.txt", "my notes");
        write_file(to / "notes.txt.wkdownload", "my wkdownload");
        write_file(to / "notes.txt.wkdownload~", "my backup");
        fs::create_symlink(to / "nowhere", to / "notes (1).txt");  // dangling: still taken
        fs::create_directory(to / "notes (2).txt");
        // Taken before the staging directory is created, so it holds only the user's entries.
        const auto before = listing(to);
        auto staging = StagingDir::create(to.string());
        ASSERT_TRUE(staging) << staging.error();
        write_file(fs::path(staging->path()) / "notes.txt", "downloaded");

        // `notes.txt` is a file, `(1)` a dangling link and `(2)` a directory, so 3 is the first
        // free number, far below the limit of 999.
        auto name = move_to_free_name(staging->fd(), "notes.txt", staging->folder_fd(), "notes.txt", 999, placement);
        ASSERT_TRUE(name) << name.error();
        EXPECT_EQ(*name, "notes (3).txt");
        auto after = listing(to);
        // The staging directory lies inside the target folder and still exists here, so it is left
        // out of the comparison.
        after.erase(fs::path(staging->path()).filename().string());
        auto want = before;
        want["notes (3).txt"] = "downloaded";
        EXPECT_EQ(after, want);
    }
}

TEST_F(DownloadPlace, NoFreeNameOrNoFileFails) {
    write_file(root_ / "a.txt", "mine");
    write_file(root_ / "a (1).txt", "mine too");
    auto staging = StagingDir::create(root_.string());
    ASSERT_TRUE(staging) << staging.error();
    write_file(fs::path(staging->path()) / "a.txt", "downloaded");
    // A limit of 1 allows only `a.txt` and `a (1).txt`, and both are taken.
    auto full = move_to_free_name(staging->fd(), "a.txt", staging->folder_fd(), "a.txt", 1);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "no free name for a.txt");
    // The target name is free, so the failure can come only from the absent source. No empty
    // `gone.txt` may be left behind.
    auto missing = move_to_free_name(staging->fd(), "gone.txt", staging->folder_fd(), "gone.txt", 5);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "gone.txt: No such file or directory");
    EXPECT_EQ(read(root_ / "a.txt"), "mine");
    EXPECT_EQ(read(root_ / "a (1).txt"), "mine too");
    EXPECT_FALSE(fs::exists(root_ / "gone.txt"));
}

}  // namespace
