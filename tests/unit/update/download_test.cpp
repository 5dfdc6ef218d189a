// The three steps on a real file system: begin, chunks, install checks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support.hpp"
#include "update/download.hpp"
#include "update/private_dir.hpp"

namespace {

using namespace kelto::update;
using kelto::UpdateSlot;
using update_test::Bytes;
using update_test::TestKey;
namespace fs = std::filesystem;

template <class T>
std::string error_of(const fw::Result<T>& result) {
    return result ? "ok" : result.error();
}

class Download : public ::testing::Test {
protected:
    update_test::TempDir temp;
    UpdateSlot slot;
    TestKey key;
    std::string trusted = key.public_base64();

    fs::path dir() const { return temp.path() / UPDATE_DIR_NAME; }

    std::string begin_ok(std::string_view name, uint64_t total = 0) {
        auto path = begin(slot, name, total, temp.str());
        EXPECT_TRUE(path) << path.error();
        return path.value_or("");
    }
    // Sends bytes in n pieces; answers the last progress.
    UpdateProgress send(std::span<const uint8_t> bytes, size_t pieces = 3) {
        UpdateProgress last;
        size_t step = bytes.size() / pieces + 1;
        for (size_t at = 0; at < bytes.size(); at += step) {
            auto progress = append_chunk(slot, update_test::base64(bytes.subspan(at, std::min(step, bytes.size() - at))));
            EXPECT_TRUE(progress) << progress.error();
            if (progress) last = *progress;
        }
        return last;
    }
};

TEST_F(Download, EachKindStartsItsOwnWay) {
    struct Case {
        std::string name;
        bool xdg_open;
        std::vector<std::string> args;
        bool executable;
    };
    const std::vector<Case> cases = {
        {"Setup.EXE", false, {"/S", "/UPDATE", "/R"}, false},
        {"x.msi", false, {"/S", "/UPDATE", "/R"}, false},
        {"Lumo.AppImage", false, {}, true},
        {"lumo.appimage", false, {}, true},
        {"lumo_1.0_amd64.deb", true, {}, false},
    };
    const Bytes installer = update_test::pattern_bytes(10'000);
    const Bytes blob = key.signed_blob(installer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = begin_ok("downloads/" + c.name, blob.size());
        EXPECT_EQ(path, (dir() / c.name).string());
        UpdateProgress progress = send(blob);
        EXPECT_EQ(progress.received, blob.size());
        EXPECT_EQ(progress.percent, 100);
        auto launch = prepare_install(slot, trusted);
        ASSERT_TRUE(launch) << launch.error();
        EXPECT_EQ(launch->path, path);
        EXPECT_EQ(launch->program, c.xdg_open ? "xdg-open" : path);
        EXPECT_EQ(launch->args, c.xdg_open ? std::vector<std::string>{path} : c.args);
        EXPECT_EQ(update_test::read_file(path), installer);
        EXPECT_EQ(fs::status(path).permissions() == fs::perms(0755), c.executable);
    }
}

TEST_F(Download, ChecksComeInOrder) {
    EXPECT_EQ(error_of(append_chunk(slot, "QQ==")), "no download in progress");
    EXPECT_EQ(error_of(append_chunk(slot, "QQ!")), "bad base64");
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "no download in progress");
    EXPECT_EQ(error_of(begin(slot, "../", 0, temp.str())), "bad installer name");
    EXPECT_EQ(error_of(begin(slot, "x.zip", 0, temp.str())), "unsupported installer kind");
    EXPECT_FALSE(fs::exists(dir()));

    const Bytes blob = key.signed_blob(update_test::pattern_bytes(300));
    begin_ok("x.deb", blob.size());
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "incomplete download");
    send(Bytes(blob.begin(), blob.end() - 1));
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "size mismatch");
    EXPECT_EQ(error_of(append_chunk(slot, "QQ?")), "bad base64");   // refused whole
    send(Bytes(blob.end() - 1, blob.end()));
    EXPECT_EQ(error_of(prepare_install(slot, "")), "no trusted key");
    EXPECT_EQ(error_of(prepare_install(slot, TestKey().public_base64())), "bad signature");
    EXPECT_EQ(update_test::read_file(dir() / "x.deb"), blob);   // a refused file is left whole
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "ok");
}

TEST_F(Download, WithoutTotalOnlyTheFileSizeCounts) {
    begin_ok("x.deb");
    auto progress = append_chunk(slot, "QQ==");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->total, 0u);
    EXPECT_EQ(progress->percent, -1);
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "bad signature");
    update_test::write_file(dir() / "x.deb", Bytes(2, 'A'));
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "incomplete download");
}

TEST_F(Download, EmptyChunksCountNothing) {
    begin_ok("x.deb", 8);
    for (std::string data : {"", " \n", "=", "=QUJD"}) {
        auto progress = append_chunk(slot, data);
        ASSERT_TRUE(progress) << progress.error();
        EXPECT_EQ(progress->received, 0u);
        EXPECT_EQ(progress->percent, 0);
    }
    auto progress = append_chunk(slot, "QQ");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->received, 1u);
    EXPECT_EQ(progress->percent, 13);
}

TEST_F(Download, RepeatedInstallStartsTheCheckedFile) {
    const Bytes installer = update_test::pattern_bytes(4096);
    const Bytes blob = key.signed_blob(installer);
    begin_ok("x.exe", blob.size());
    send(blob);
    ASSERT_EQ(error_of(prepare_install(slot, trusted)), "ok");
    // The start failed, say: the installer stays as checked and a second try needs no trailer.
    auto again = prepare_install(slot, trusted);
    ASSERT_EQ(error_of(again), "ok");
    EXPECT_EQ(again->args, (std::vector<std::string>{"/S", "/UPDATE", "/R"}));
    EXPECT_EQ(update_test::read_file(dir() / "x.exe"), installer);
    // Someone changes the checked file: it is no longer what was checked.
    update_test::write_file(dir() / "x.exe", Bytes(installer.size() + 1, 0));
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "incomplete download");
}

TEST_F(Download, ChunkAfterCheckKeepsWhatThePageSent) {
    const Bytes blob = key.signed_blob(update_test::pattern_bytes(2000));
    begin_ok("x.deb");
    send(blob);
    ASSERT_EQ(error_of(prepare_install(slot, trusted)), "ok");
    ASSERT_EQ(error_of(append_chunk(slot, "")), "ok");   // nothing to append: the file stays checked
    ASSERT_EQ(error_of(prepare_install(slot, trusted)), "ok");
    auto progress = append_chunk(slot, "QUJD");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->received, blob.size() + 3);
    Bytes expected = blob;
    expected.insert(expected.end(), {'A', 'B', 'C'});
    EXPECT_EQ(update_test::read_file(dir() / "x.deb"), expected);
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "bad signature");
}

TEST_F(Download, SecondBeginTakesTheSlot) {
    const Bytes blob = key.signed_blob(update_test::pattern_bytes(500));
    begin_ok("first.deb");
    send(Bytes(blob.begin(), blob.begin() + 100));
    begin_ok("second.deb", blob.size());
    send(blob);
    EXPECT_EQ(update_test::read_file(dir() / "first.deb").size(), 100u);
    ASSERT_EQ(error_of(prepare_install(slot, trusted)), "ok");
    // Beginning the same name again empties it.
    begin_ok("second.deb");
    EXPECT_EQ(fs::file_size(dir() / "second.deb"), 0u);
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "incomplete download");
}

TEST_F(Download, FilesAreNeverReachedThroughLinks) {
    begin_ok("x.deb");
    update_test::TempDir elsewhere;
    fs::path target = elsewhere.path() / "victim";
    update_test::write_file(target, update_test::bytes_of("keep"));
    // A link inside the directory (only we could have put it there) is still not followed.
    fs::remove(dir() / "y.deb");
    fs::create_symlink(target, dir() / "y.deb");
    EXPECT_EQ(error_of(begin(slot, "y.deb", 0, temp.str())), "Too many levels of symbolic links");
    EXPECT_EQ(update_test::read_file(target), update_test::bytes_of("keep"));
    // The directory swapped for a link after begin.
    fs::rename(dir(), temp.path() / "moved");
    fs::create_directory_symlink(temp.path() / "moved", dir());
    EXPECT_EQ(error_of(append_chunk(slot, "QQ==")), std::string(NOT_PRIVATE));
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), std::string(NOT_PRIVATE));
    // The directory gone.
    fs::remove(dir());
    EXPECT_EQ(error_of(append_chunk(slot, "QQ==")), "No such file or directory");
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "incomplete download");
}

TEST_F(Download, RemovedFileIsNotRecreated) {
    begin_ok("x.deb");
    fs::remove(dir() / "x.deb");
    EXPECT_EQ(error_of(append_chunk(slot, "QQ==")), "No such file or directory");
    EXPECT_FALSE(fs::exists(dir() / "x.deb"));
    EXPECT_EQ(slot.pending->received, 0u);
}

}  // namespace
