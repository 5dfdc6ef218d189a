// The three commands against a real application (no window) that trusts the tests' installer
// key: argument errors, progress events, a failed start, and the quit after a good one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "commands/update.hpp"
#include "dispatcher.hpp"
#include "framework/app.hpp"
#include "framework/ipc.hpp"
#include "support.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using update_test::Bytes;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class TestResponder : public fw::Responder {
public:
    std::optional<base::Result<fw::Json>> answer;

protected:
    void finish(base::Result<fw::Json> a) override { answer = std::move(a); }
};

// Through the dispatcher, which answers these synchronous commands before it returns.
base::Result<fw::Json> call(const fw::App& app, const std::string& command, fw::Json args) {
    auto responder = std::make_shared<TestResponder>();
    fw::InvokeRequest request{command, std::move(args), "main", "main", "https://app.kelto.tv", app, responder};
    EXPECT_TRUE(kelto::invoke_handler(request)) << command;
    EXPECT_TRUE(responder->answer) << command << " gave no answer";
    return responder->answer.value_or(base::fail("no answer"));
}

std::string text_of(const base::Result<fw::Json>& answer) { return answer ? answer->dump() : answer.error(); }

// installer signed with the test build's key by the release tool; as base64 pieces.
std::vector<std::string> signed_pieces(const fs::path& dir, const std::string& installer, size_t pieces) {
    test_support::write_bytes(dir / "plain", update_test::bytes_of(installer));
    std::string command = std::string(SIGN_INSTALLER) + " " TEST_KEY " " + (dir / "plain").string() + " " +
                          (dir / "signed").string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    Bytes blob = test_support::read_bytes(dir / "signed");
    std::vector<std::string> out;
    size_t step = blob.size() / pieces + 1;
    for (size_t at = 0; at < blob.size(); at += step)
        out.push_back(update_test::base64(std::span(blob).subspan(at, std::min(step, blob.size() - at))));
    return out;
}

TEST(UpdateCommands, FromBeginToQuit) {
    using namespace kelto;
    test_support::TempDir temp;
    ::setenv("TMPDIR", temp.str().c_str(), 1);
    const fs::path dir = temp.path() / "kelto-update";
    const fs::path marker = temp.path() / "installer-ran";
    std::vector<fw::Json> events;
    Clock::time_point installed{};

    auto built =
        fw::AppBuilder()
            .setup([&](fw::App& app) -> base::Result<void> {
                app.manage(UpdateSlot{});
                app.manage(UpdateTrust{TEST_PUBLIC_KEY});
                app.listen("kelto://update-progress", [&](const fw::Json& p) { events.push_back(p); });
                EXPECT_EQ(text_of(call(app, "kelto_update_install", fw::Json::object())), "no download in progress");
                EXPECT_EQ(text_of(call(app, "kelto_update_chunk", {{"data", "QQ!"}})), "bad base64");
                EXPECT_EQ(text_of(call(app, "kelto_update_chunk", fw::Json::object())),
                          "invalid args `data` for command `kelto_update_chunk`: command kelto_update_chunk "
                          "missing required key data");
                EXPECT_EQ(text_of(call(app, "kelto_update_begin", {{"total", 3}})),
                          "invalid args `filename` for command `kelto_update_begin`: command "
                          "kelto_update_begin missing required key filename");
                for (fw::Json total : {fw::Json(-1), fw::Json(2.5), fw::Json("3")})
                    EXPECT_TRUE(text_of(call(app, "kelto_update_begin", {{"filename", "x.deb"}, {"total", total}}))
                                    .starts_with("invalid args `total` for command `kelto_update_begin`: "));
                EXPECT_TRUE(events.empty());

                // An installer that cannot be started: .exe files arrive without the execute bit.
                auto path = call(app, "kelto_update_begin",
                                 {{"filename", "C:\\Downloads\\Setup.exe"}, {"total", nullptr}});
                EXPECT_EQ(text_of(path), fw::Json((dir / "Setup.exe").string()).dump());
                for (const auto& piece : signed_pieces(temp.path(), "MZ not for this system", 1))
                    EXPECT_TRUE(call(app, "kelto_update_chunk", {{"data", piece}}));
                for (int attempt = 0; attempt < 2; ++attempt)
                    EXPECT_EQ(text_of(call(app, "kelto_update_install", fw::Json::object())),
                              "Failed to start installer: Permission denied");
                EXPECT_EQ(test_support::read_bytes(dir / "Setup.exe"), update_test::bytes_of("MZ not for this system"));

                // A good one.
                const std::string script = "#!/bin/sh\necho started \"$#\" > '" + marker.string() + "'\n";
                const size_t size = script.size() + TRAILER_SIZE;
                events.clear();
                path = call(app, "kelto_update_begin", {{"filename", "Lumo.AppImage"}, {"total", size}});
                EXPECT_EQ(text_of(path), fw::Json((dir / "Lumo.AppImage").string()).dump());
                uint64_t received = 0;
                for (const auto& piece : signed_pieces(temp.path(), script, 2)) {
                    auto answer = call(app, "kelto_update_chunk", {{"data", piece}});
                    EXPECT_TRUE(answer && answer->is_number_unsigned()) << text_of(answer);
                    if (answer && answer->is_number_unsigned()) received = answer->get<uint64_t>();
                }
                EXPECT_EQ(received, size);
                EXPECT_EQ(events.size(), 2u);
                if (!events.empty()) {
                    EXPECT_EQ(events.back(), (fw::Json{{"received", size}, {"total", size}, {"percent", 100}}));
                    EXPECT_EQ(events.front()["percent"],
                              int(std::round(100.0 * events.front()["received"].get<double>() / double(size))));
                }
                auto install = call(app, "kelto_update_install", fw::Json::object());
                installed = Clock::now();
                EXPECT_EQ(text_of(install), fw::Json((dir / ".started-Lumo.AppImage").string()).dump());
                EXPECT_EQ(app.state<UpdateSlot>()->pending->received, size);  // kept
                // Until the quit the page is served as usual; only a second start is refused.
                EXPECT_EQ(text_of(call(app, "kelto_update_begin", {{"filename", "Lumo.AppImage"}})), text_of(path));
                EXPECT_EQ(text_of(call(app, "kelto_update_chunk", {{"data", "QUJD"}})), "3");
                EXPECT_EQ(text_of(call(app, "kelto_update_install", fw::Json::object())),
                          "an installer is being started");
                if (!install) app.exit(1);  // nothing would end the loop otherwise
                return {};
            })
            .build(fw::AppContext{});
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->run(), 0);
    auto waited = Clock::now() - installed;
    EXPECT_GE(waited, std::chrono::milliseconds(890));
    EXPECT_LT(waited, std::chrono::seconds(5));
    for (int i = 0; i < 500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test_support::read_bytes(marker), update_test::bytes_of("started 0\n"));
    // Started under a name of its own, which the later steps did not reach.
    EXPECT_EQ(fs::status(dir / ".started-Lumo.AppImage").permissions(), fs::perms(0755));
    EXPECT_EQ(test_support::read_bytes(dir / "Lumo.AppImage"), update_test::bytes_of("ABC"));
}

}  // namespace
