/*
 * Tests the path of a web view call from its name to its answer, and the rule that decides which
 * pages lie on the start host. A call is built as a request with a responder that turns the one
 * answer into a future, so a test can wait for it or see that none came. The command table is
 * checked from two sides: its run modes against a fixed list, and its argument parsers against
 * good and bad payloads without running a command. The remaining dispatcher tests send whole calls
 * through the handler and compare the refusals. Since these calls have no window and no
 * application loop, the expected answers are errors.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>

#include "dispatcher.hpp"
#include "media.hpp"

namespace {

// Catches the one answer of a call.
class Catch final : public fw::Responder {
public:
    // Can be called once per object, because a promise gives out its future a single time; a
    // second call throws.
    std::future<base::Result<fw::Json>> answer() { return promise_.get_future(); }

private:
    // A second answer to the same call would make set_value throw, so a command that answers twice
    // does not go unnoticed.
    void finish(base::Result<fw::Json> answer) override { promise_.set_value(std::move(answer)); }
    std::promise<base::Result<fw::Json>> promise_;
};

// A call from a web view that belongs to no window, in an application without a loop.
struct Call {
    // Must stay declared above the future: members are initialised in declaration order, and the
    // next one reads this pointer. Holding a share here also keeps the promise alive after the
    // request is gone. Otherwise an unanswered call would end as a broken promise, which makes the
    // future ready, and the test for unknown names expects a timeout.
    std::shared_ptr<Catch> responder = std::make_shared<Catch>();
    std::future<base::Result<fw::Json>> answer = responder->answer();
    // What the handler returned: whether it took the call, not whether the command succeeded.
    bool taken = false;

    Call(std::string command, std::variant<fw::Json, std::vector<uint8_t>> payload) {
        // The null application and the label "main" stand for a caller without a window; commands
        // that look for one answer with an error.
        fw::InvokeRequest request{std::move(command),     std::move(payload), "main",   std::nullopt,
                                  "https://app.kelto.tv", fw::App(nullptr),   responder};
        taken = kelto::invoke_handler(request);
    }
    // Waits because an async command need not have answered when the handler returns. get()
    // empties the future, so use this once per call.
    base::Result<fw::Json> result() {
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        return answer.get();
    }
};

using kelto::CommandRun;

TEST(Dispatcher, CommandTable) {
    struct Case {
        std::string_view name;
        CommandRun run;
    } answered[] = {
        {"tts_stop", CommandRun::Sync},
        {"tts_speak", CommandRun::Sync},
        {"tts_available", CommandRun::Sync},
        {"kelto_gate_open", CommandRun::Sync},
        {"kelto_gate_show", CommandRun::Sync},
        {"kelto_app_ready", CommandRun::Sync},
        {"kelto_window_ctl", CommandRun::Async},
        {"kelto_open_window", CommandRun::Async},
        {"kelto_open_app_window", CommandRun::Sync},
        {"kelto_update_begin", CommandRun::Sync},
        {"kelto_update_chunk", CommandRun::Sync},
        {"kelto_update_install", CommandRun::Sync},
        {"kelto_signin_state", CommandRun::Sync},
        {"kelto_signin_mint", CommandRun::Async},
        {"kelto_signin_share", CommandRun::Async},
        {"kelto_signin_forget", CommandRun::Async},
        {"kelto_signin_forget_here", CommandRun::Async},
    };
    for (const auto& c : answered) {
        const auto entry = kelto::find_command(c.name);
        // Ends the test at a missing name, before the empty entry would be dereferenced.
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->run, c.run) << c.name;
    }
    // Both gate names must lead to the same handler, so a change to one is a change to both.
    EXPECT_EQ(kelto::find_command("kelto_gate_show")->handle, kelto::find_command("kelto_gate_open")->handle);
    // Names match byte for byte. "tts_sto" and "tts_stopp" rule out prefix matching in either
    // direction, and "tts_stop " rules out trimming.
    for (auto name : {"TTS_STOP", "Tts_stop", "tts_stop ", "tts_sto", "tts_stopp", "", "zorv_devtools",
                      "zorv_private_window", "zorv_set_options", "plugin:app|version"})
        EXPECT_FALSE(kelto::find_command(name)) << name;
}

// The table is the one list: the manifest's names, dispatch and the bridge fuzz target (which
// walks command_table()) all take their commands from it, and every row has its parser.
TEST(Dispatcher, EveryRowDeclaresItsArguments) {
    const auto table = kelto::command_table();
    const auto granted = kelto::granted_command_names();
    // The granted names are the table's rows plus the unanswered ones. This check comes first
    // because it also keeps granted[i] in range in the loop.
    ASSERT_EQ(table.size() + kelto::GRANTED_UNANSWERED.size(), granted.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& row = table[i];
        // Order counts as well: row i of the table is granted name i, and the unanswered names
        // follow after the last row.
        EXPECT_EQ(row.name, granted[i]);
        ASSERT_NE(row.read_failure, nullptr) << row.name;
        ASSERT_NE(row.handle, nullptr) << row.name;
        // Looking a row up by its own name must lead back to the same functions. Two rows with one
        // name but different handlers would fail here for one of them.
        const auto found = kelto::find_command(row.name);
        ASSERT_TRUE(found) << row.name;
        EXPECT_EQ(found->read_failure, row.read_failure) << row.name;
        EXPECT_EQ(found->handle, row.handle) << row.name;
    }

    // Each row's parser on a call that gives every argument well, then on one whose arguments
    // fail: the key named is the first in reading order that cannot be read.
    const fw::Json none = fw::Json::object();
    // In the first tts_speak case the bad payload lacks text and also has a wrong lang and rate,
    // and text is the key reported. In the second, text is good, so lang is reported before rate.
    // That case also shows that null is accepted for both optional keys.
    struct Case {
        std::string_view command;
        fw::Json good;
        fw::Json bad;
        std::string_view first_bad_key;  // empty: the command reads no JSON argument
    } cases[] = {
        {"tts_stop", none, {{"text", 1}}, ""},
        {"tts_speak", {{"text", "hi"}, {"lang", "de-AT"}, {"rate", 1.5}}, {{"lang", 1}, {"rate", "x"}}, "text"},
        {"tts_speak",
         {{"text", "hi"}, {"lang", nullptr}, {"rate", nullptr}},
         {{"text", "hi"}, {"lang", 1}, {"rate", "x"}},
         "lang"},
        {"tts_available", none, {{"x", 1}}, ""},
        {"kelto_gate_open", none, {{"x", 1}}, ""},
        {"kelto_gate_show", none, {{"x", 1}}, ""},
        {"kelto_app_ready", none, {{"x", 1}}, ""},
        {"kelto_window_ctl", {{"op", "close"}}, {{"op", "close"}, {"width", "1"}, {"height", "1"}}, "width"},
        {"kelto_open_window",
         {{"url", "https://app.kelto.tv/"}, {"width", 1}, {"height", 2.5}, {"label", "a"}, {"title", ""}},
         {{"url", "https://app.kelto.tv/"}, {"label", 3}, {"title", 4}},
         "label"},
        {"kelto_open_app_window", {{"url", "x"}}, {{"url", nullptr}}, "url"},
        {"kelto_update_begin", {{"filename", "a.deb"}, {"total", 3u}}, {{"filename", "a.deb"}, {"total", -1}}, "total"},
        {"kelto_update_chunk", {{"data", "QUJD"}}, none, "data"},
        {"kelto_update_install", none, {{"data", 1}}, ""},
        {"kelto_signin_state", none, {{"access", 1}}, ""},
        {"kelto_signin_mint", {{"access", "a"}}, {{"ticket", "t"}}, "access"},
        {"kelto_signin_share", {{"ticket", "t"}}, {{"ticket", 1}}, "ticket"},
        {"kelto_signin_forget", none, {{"x", 1}}, ""},
        {"kelto_signin_forget_here", none, {{"x", 1}}, ""},
    };
    // Gathers the command names that have a case. tts_speak has two cases but counts once, so the
    // 18 cases give 17 names to compare with the table size at the end.
    std::set<std::string_view> covered;
    for (const auto& c : cases) {
        const auto row = kelto::find_command(c.command);
        ASSERT_TRUE(row) << c.command;
        covered.insert(c.command);
        // Runs only the row's parser on a fresh request, not its handler, so neither a window nor
        // an answer is needed. The result is the error text, or nothing when the arguments can be
        // read.
        const auto read = [&](std::variant<fw::Json, std::vector<uint8_t>> payload) {
            const fw::InvokeRequest request{
                std::string(c.command), std::move(payload),       "main", std::nullopt, "https://app.kelto.tv",
                fw::App(nullptr),       std::make_shared<Catch>()};
            return row->read_failure(request);
        };
        EXPECT_EQ(read(c.good), std::nullopt) << c.command << " " << c.good.dump();
        const auto bad = read(c.bad);
        const auto bytes = read(std::vector<uint8_t>{1});
        // A command that reads no JSON argument has nothing to fail on: stray keys and even a
        // bytes payload pass.
        if (c.first_bad_key.empty()) {
            EXPECT_EQ(bad, std::nullopt) << c.command;
            EXPECT_EQ(bytes, std::nullopt) << c.command;
            continue;
        }
        // For kelto_window_ctl with a text width this gives "invalid args `width` for command
        // `kelto_window_ctl`: ". The reason after the colon is left open.
        const std::string prefix = "invalid args `" + std::string(c.first_bad_key) + "` for command `" +
                                   std::string(c.command) + "`: ";
        ASSERT_TRUE(bad) << c.command << " " << c.bad.dump();
        EXPECT_TRUE(bad->starts_with(prefix)) << *bad;
        // A bytes payload fails at the first key read.
        ASSERT_TRUE(bytes) << c.command;
        EXPECT_NE(bytes->find("expected a value for key"), std::string::npos) << *bytes;
    }
    // Fails when a command is added to the table without a case above.
    EXPECT_EQ(covered.size(), table.size());
}

// A name outside the table is neither taken nor answered, so the framework can still handle it. An
// error sent from here would use up the call's one answer.
TEST(Dispatcher, UnknownNamesAreLeftToTheFramework) {
    for (auto name : {"tts_stop ", "zorv_devtools", "kelto_signin_State", "kelto_signin_forget_her"}) {
        Call call(name, fw::Json::object());
        EXPECT_FALSE(call.taken) << name;
        // A zero wait only looks: timeout means that no answer has been set so far.
        EXPECT_EQ(call.answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << name;
    }
}

// Fixes which check answers first. The speech and window-opening commands report unreadable
// arguments, and the latter then refuse bad or foreign addresses before they look for a window.
// The sign-in commands look for the window first: kelto_signin_share with a numeric ticket reports
// the missing window, not the ticket. Only kelto_open_window puts its own name before an address
// error, so the two openers' texts differ.
TEST(Dispatcher, AnswersBeforeTheBodyActs) {
    const std::string no_window = "the calling web view belongs to no window";
    struct Case {
        std::string command;
        fw::Json args;
        std::string error;
    } cases[] = {
        {"tts_speak", {}, "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
        {"tts_speak", {{"text", 5}}, "invalid args `text` for command `tts_speak`: "},
        {"tts_speak", {{"text", "hi"}, {"lang", 1}}, "invalid args `lang` for command `tts_speak`: "},
        {"tts_speak", {{"text", "hi"}, {"rate", "fast"}}, "invalid args `rate` for command `tts_speak`: "},
        {"kelto_gate_open", {}, no_window},
        {"kelto_gate_show", {}, no_window},
        {"kelto_app_ready", {}, no_window},
        {"kelto_window_ctl", {{"op", "size"}}, no_window},
        {"kelto_open_app_window",
         {},
         "invalid args `url` for command `kelto_open_app_window`: command kelto_open_app_window missing required key "
         "url"},
        {"kelto_open_app_window", {{"url", "/app/lumo"}}, "bad address"},
        {"kelto_open_app_window", {{"url", "http://app.kelto.tv/app/lumo"}}, "foreign host refused"},
        {"kelto_open_app_window", {{"url", "https://a.app.kelto.tv/"}}, "foreign host refused"},
        {"kelto_open_window",
         {{"url", "https://app.kelto.tv/"}, {"width", "1"}},
         "invalid args `width` for command `kelto_open_window`: "},
        {"kelto_open_window",
         {{"url", "https://app.kelto.tv/"}, {"label", 3}},
         "invalid args `label` for command `kelto_open_window`: "},
        {"kelto_open_window", {{"url", "app.kelto.tv/x"}}, "kelto_open_window: bad address"},
        {"kelto_open_window", {{"url", "http://app.kelto.tv/"}}, "kelto_open_window: foreign host refused"},
        {"kelto_open_window", {{"url", "https://evil.example/"}}, "kelto_open_window: foreign host refused"},
        {"kelto_signin_state", {}, no_window},
        {"kelto_signin_mint", {}, no_window},
        {"kelto_signin_share", {{"ticket", 1}}, no_window},
        {"kelto_signin_forget", {}, no_window},
        {"kelto_signin_forget_here", {}, no_window},
    };
    for (const auto& c : cases) {
        Call call(c.command, c.args);
        // A refused command still counts as taken; the refusal is its answer.
        EXPECT_TRUE(call.taken) << c.command;
        const auto answer = call.result();
        // error() may be read only when there is no value, so a success ends the test here.
        ASSERT_FALSE(answer) << c.command << " " << c.args.dump();
        // Compared as a prefix, because entries that end in a colon and a space leave out the
        // reader's own description of the wrong type.
        EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
    }
    // With a bytes payload no key can be looked up, so the first key read, text, is reported and
    // the message says why.
    Call bytes("tts_speak", std::vector<uint8_t>{1, 2});
    EXPECT_EQ(bytes.result().error(),
              "invalid args `text` for command `tts_speak`: command tts_speak expected a value for key text but the "
              "IPC call used a bytes payload");
}

// A null address, a blank page and text that is no URL are refused like a foreign host. The letter
// case of the host and the port make no difference, so "APP.kelto.tv:8443" passes.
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
