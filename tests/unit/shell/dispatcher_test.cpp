/*
 * Checks two pure lookups against fixed tables: a command name to its run mode, and a page address
 * to whether it lies on the start host. Both functions are called directly, without a window or a
 * request. The cases share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "dispatcher.hpp"
#include "media.hpp"

namespace {

using kelto::CommandRun;

TEST(Dispatcher, CommandTable) {
    struct Case {
        std::string_view name;
        CommandRun run;
    } answered[] = {
        {"tts_stop", CommandRun::Sync},          {"tts_speak", CommandRun::Sync},
        {"tts_available", CommandRun::Sync},     {"kelto_gate_open", CommandRun::Sync},
        {"kelto_gate_show", CommandRun::Sync},   {"kelto_app_ready", CommandRun::Sync},
        {"kelto_window_ctl", CommandRun::Async}, {"kelto_open_window", CommandRun::Async},
        {"kelto_open_app_window", CommandRun::Sync}, {"kelto_update_begin", CommandRun::Sync},
        {"kelto_update_chunk", CommandRun::Sync},    {"kelto_update_install", CommandRun::Sync},
    };
    for (const auto& c : answered) {
        const auto entry = kelto::find_command(c.name);
        // Stops the test before an empty lookup result is dereferenced below.
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->run, c.run) << c.name;
    }
    // Two names, one body. The loop has already asserted that both exist, so they are dereferenced
    // unchecked.
    EXPECT_EQ(kelto::find_command("kelto_gate_show")->body, kelto::find_command("kelto_gate_open")->body);
    // Lookup is exact: another letter case, a trailing space, or one character less or more finds
    // nothing.
    for (auto name : {"TTS_STOP", "Tts_stop", "tts_stop ", "tts_sto", "tts_stopp", "", "zorv_devtools",
                      "zorv_private_window", "zorv_set_options", "plugin:app|version"})
        EXPECT_FALSE(kelto::find_command(name)) << name;
}

// Scheme and port do not count and host case is ignored, but a subdomain is another host. Without
// a start host even a matching address is refused.
TEST(Media, PermissionHostRule) {
    const std::optional<std::string> host = "app.kelto.tv";
    struct Case {
        const char* address;
        std::optional<std::string> start_host;
        bool allowed;
    } cases[] = {
        {"https://app.kelto.tv/app/lumo", host, true},
        {"https://APP.kelto.tv:8443/x", host, true},
        {"http://app.kelto.tv/", host, true},
        {"https://id.example/", host, false},
        {"https://sub.app.kelto.tv/", host, false},
        {"about:blank", host, false},
        {"not a url", host, false},
        {nullptr, host, false},
        {"https://app.kelto.tv/", std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelto::page_on_start_host(c.address, c.start_host), c.allowed) << (c.address ? c.address : "<none>");
}

}  // namespace
