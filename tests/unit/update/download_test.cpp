// The three steps on a real file system: begin, chunks, install checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "support.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"
#include "update/download.hpp"
#include "update/name.hpp"
#include "update/update_dir.hpp"

namespace {

using namespace kelto::update;
using kelto::UpdateSlot;
using update_test::Bytes;
using update_test::TestKey;
namespace fs = std::filesystem;

template <class T>
std::string error_of(const base::Result<T>& result) {
    return result ? "ok" : result.error();
}

class Download : public ::testing::Test {
protected:
    test_support::TempDir temp;
    UpdateSlot slot;
    TestKey key;
    std::string trusted = key.public_base64();
    UpdatePlaces places{temp.str(), ""};

    fs::path dir() const { return temp.path() / UPDATE_DIR_NAME; }

    std::string begin_ok(std::string_view name, uint64_t total = 0) {
        auto path = begin(slot, name, total, places);
        EXPECT_TRUE(path) << path.error();
        return path.value_or("");
    }
    // Sends bytes in n pieces; answers the last progress.
    UpdateProgress send(std::span<const uint8_t> bytes, size_t pieces = 3) { return send_to(slot, bytes, pieces); }
    static UpdateProgress send_to(UpdateSlot& slot, std::span<const uint8_t> bytes, size_t pieces = 3) {
        UpdateProgress last;
        size_t step = bytes.size() / pieces + 1;
        for (size_t at = 0; at < bytes.size(); at += step) {
            auto progress = append_chunk(slot,
                                         update_test::base64(bytes.subspan(at, std::min(step, bytes.size() - at))));
            EXPECT_TRUE(progress) << progress.error();
            if (progress) last = *progress;
        }
        return last;
    }
    // install with a start that records what it was given and answers start_answer.
    base::Result<std::string> install_with(UpdateSlot& target, base::Result<void> start_answer = {}) {
        launches.clear();
        return install(target, trusted, [&](const Launch& launch) {
            launches.push_back(launch);
            return start_answer;
        });
    }
    std::vector<Launch> launches;
};

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(Download, EachKindStartsItsOwnWay) {
    struct Case {
        std::string name;
        bool xdg_open;
        std::vector<std::string> args;
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"Setup.EXE", false, {"/S", "/UPDATE", "/R"}, 0400},
        {"x.msi", false, {"/S", "/UPDATE", "/R"}, 0400},
        {"Lumo.AppImage", false, {}, 0755},
        {"lumo.appimage", false, {}, 0755},
        {"lumo_1.0_amd64.deb", true, {}, 0400},
    };
    const Bytes installer = update_test::pattern_bytes(10'000);
    const Bytes blob = key.signed_blob(installer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSlot fresh;
        auto path = begin(fresh, "downloads/" + c.name, blob.size(), places);
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(*path, (dir() / c.name).string());
        UpdateProgress progress = send_to(fresh, blob);
        EXPECT_EQ(progress.received, blob.size());
        EXPECT_EQ(progress.percent, 100);
        const std::string started = (dir() / started_name(c.name)).string();
        EXPECT_EQ(install_with(fresh), started);
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].path, started);
        EXPECT_EQ(launches[0].program, c.xdg_open ? "xdg-open" : started);
        EXPECT_EQ(launches[0].args, c.xdg_open ? std::vector<std::string>{started} : c.args);
        EXPECT_EQ(test_support::read_bytes(started), installer);
        EXPECT_EQ(mode_of(started), c.mode);
        EXPECT_FALSE(fs::exists(*path));
    }
}

TEST_F(Download, AfterAStartOnlyASecondInstallIsRefused) {
    const Bytes installer = update_test::pattern_bytes(3000);
    const Bytes blob = key.signed_blob(installer);
    const std::string path = begin_ok("x.deb", blob.size());
    send(blob);
    const fs::path started = dir() / started_name("x.deb");
    ASSERT_EQ(install_with(slot), started.string());
    // The page goes on as usual: the same name again, another one, chunks to each.
    EXPECT_EQ(begin_ok("x.deb"), path);
    EXPECT_EQ(error_of(append_chunk(slot, "QUJD")), "ok");
    const Bytes other = key.signed_blob(update_test::pattern_bytes(500, 7));
    begin_ok("other.deb", other.size());
    EXPECT_EQ(send(other).received, other.size());
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "ok");
    EXPECT_EQ(error_of(install_with(slot)), std::string(INSTALLER_STARTING));
    EXPECT_TRUE(launches.empty());
    // None of that reached the started file.
    EXPECT_EQ(test_support::read_bytes(started), installer);
    EXPECT_EQ(test_support::read_bytes(path), update_test::bytes_of("ABC"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir())) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{started_name("x.deb"), "other.deb", "x.deb"}));
}

TEST_F(Download, OneStartedCopyPerName) {
    fs::create_directory(dir());
    fs::permissions(dir(), fs::perms(0700));
    test_support::write_bytes(dir() / started_name("x.deb"), update_test::bytes_of("an earlier run's"));
    test_support::write_bytes(dir() / started_name("y.deb"), update_test::bytes_of("another name's"));
    // Two runs in a row start x.deb: each start takes the place of the one before.
    for (uint32_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        UpdateSlot fresh;
        const Bytes installer = update_test::pattern_bytes(700, run);
        ASSERT_TRUE(begin(fresh, "x.deb", 0, places));
        send_to(fresh, key.signed_blob(installer));
        ASSERT_EQ(error_of(install_with(fresh)), "ok");
        EXPECT_EQ(test_support::read_bytes(dir() / started_name("x.deb")), installer);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir())) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{started_name("x.deb"), started_name("y.deb")}));
    EXPECT_EQ(test_support::read_bytes(dir() / started_name("y.deb")), update_test::bytes_of("another name's"));
}

TEST_F(Download, NonRegularFilesAreRefusedAtOnce) {
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> plant;
    };
    std::vector<base::UniqueFd> held;  // kept open until the end
    const std::vector<Case> cases = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"FIFO with a reader",
         [&](const fs::path& p) {
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
             held.emplace_back(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
             ASSERT_TRUE(held.back());
         }},
        {"socket",
         [&](const fs::path& p) {
             held.emplace_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(p.string().size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, p.c_str());
             ASSERT_EQ(::bind(held.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         }},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }},
    };
    const std::string refused(NOT_REGULAR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        begin_ok("x.deb");
        fs::remove(dir() / "x.deb");
        c.plant(dir() / "x.deb");
        EXPECT_EQ(error_of(append_chunk(slot, "QQ==")), refused);
        EXPECT_EQ(error_of(prepare_install(slot, trusted)), refused);
        EXPECT_EQ(error_of(install_with(slot)), refused);
        EXPECT_EQ(error_of(begin(slot, "x.deb", 0, places)), refused);
        EXPECT_EQ(slot.pending->received, 0u);
        EXPECT_TRUE(launches.empty());
        fs::remove(dir() / "x.deb");
    }
}

TEST_F(Download, ChecksComeInOrder) {
    EXPECT_EQ(error_of(append_chunk(slot, "QQ==")), "no download in progress");
    EXPECT_EQ(error_of(append_chunk(slot, "QQ!")), "bad base64");
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "no download in progress");
    EXPECT_EQ(error_of(begin(slot, "../", 0, places)), "bad installer name");
    EXPECT_EQ(error_of(begin(slot, "x.zip", 0, places)), "unsupported installer kind");
    EXPECT_FALSE(fs::exists(dir()));

    const Bytes blob = key.signed_blob(update_test::pattern_bytes(300));
    begin_ok("x.deb", blob.size());
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "incomplete download");
    send(Bytes(blob.begin(), blob.end() - 1));
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "size mismatch");
    EXPECT_EQ(error_of(append_chunk(slot, "QQ?")), "bad base64");  // refused whole
    send(Bytes(blob.end() - 1, blob.end()));
    EXPECT_EQ(error_of(prepare_install(slot, "")), "no trusted key");
    EXPECT_EQ(error_of(prepare_install(slot, TestKey().public_base64())), "bad signature");
    EXPECT_EQ(test_support::read_bytes(dir() / "x.deb"), blob);  // a refused file is left whole
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "ok");
}

TEST_F(Download, WithoutTotalOnlyTheFileSizeCounts) {
    begin_ok("x.deb");
    auto progress = append_chunk(slot, "QQ==");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->total, 0u);
    EXPECT_EQ(progress->percent, -1);
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "bad signature");
    test_support::write_bytes(dir() / "x.deb", Bytes(2, 'A'));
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

TEST_F(Download, FailedStartPutsTheFileBack) {
    const Bytes installer = update_test::pattern_bytes(4096);
    const Bytes blob = key.signed_blob(installer);
    const std::string path = begin_ok("x.exe", blob.size());
    send(blob);
    const mode_t mode = mode_of(path);
    // The start fails: the installer stays as checked, where it was, and a second try needs no trailer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(error_of(install_with(slot, base::fail("cannot start"))), "cannot start");
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].program, (dir() / started_name("x.exe")).string());
        EXPECT_EQ(launches[0].args, (std::vector<std::string>{"/S", "/UPDATE", "/R"}));
        EXPECT_EQ(test_support::read_bytes(path), installer);
        EXPECT_EQ(mode_of(path), mode);
        EXPECT_FALSE(fs::exists(dir() / started_name("x.exe")));
    }
    // Someone changes the checked file: it is no longer what was checked.
    test_support::write_bytes(dir() / "x.exe", Bytes(installer.size() + 1, 0));
    EXPECT_EQ(error_of(install_with(slot)), "incomplete download");
    EXPECT_TRUE(launches.empty());
}

TEST_F(Download, ChunkAfterCheckKeepsWhatThePageSent) {
    const Bytes blob = key.signed_blob(update_test::pattern_bytes(2000));
    begin_ok("x.deb");
    send(blob);
    ASSERT_EQ(error_of(prepare_install(slot, trusted)), "ok");
    ASSERT_EQ(error_of(append_chunk(slot, "")), "ok");  // nothing to append: the file stays checked
    ASSERT_EQ(error_of(prepare_install(slot, trusted)), "ok");
    auto progress = append_chunk(slot, "QUJD");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->received, blob.size() + 3);
    Bytes expected = blob;
    expected.insert(expected.end(), {'A', 'B', 'C'});
    EXPECT_EQ(test_support::read_bytes(dir() / "x.deb"), expected);
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "bad signature");
}

TEST_F(Download, SecondBeginTakesTheSlot) {
    const Bytes blob = key.signed_blob(update_test::pattern_bytes(500));
    begin_ok("first.deb");
    send(Bytes(blob.begin(), blob.begin() + 100));
    begin_ok("second.deb", blob.size());
    send(blob);
    EXPECT_EQ(test_support::read_bytes(dir() / "first.deb").size(), 100u);
    ASSERT_EQ(error_of(prepare_install(slot, trusted)), "ok");
    // Beginning the same name again empties it.
    begin_ok("second.deb");
    EXPECT_EQ(fs::file_size(dir() / "second.deb"), 0u);
    EXPECT_EQ(error_of(prepare_install(slot, trusted)), "incomplete download");
}

TEST_F(Download, FilesAreNeverReachedThroughLinks) {
    begin_ok("x.deb");
    test_support::TempDir elsewhere;
    fs::path target = elsewhere.path() / "victim";
    test_support::write_bytes(target, update_test::bytes_of("keep"));
    // A link inside the directory (only we could have put it there) is still not followed.
    fs::remove(dir() / "y.deb");
    fs::create_symlink(target, dir() / "y.deb");
    EXPECT_EQ(error_of(begin(slot, "y.deb", 0, places)), "Too many levels of symbolic links");
    EXPECT_EQ(test_support::read_bytes(target), update_test::bytes_of("keep"));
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
