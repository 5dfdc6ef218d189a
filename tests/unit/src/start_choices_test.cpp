/*
 * Checks the decisions made from the command line and environment at startup: a sign-in action,
 * the first address to open and the WebKit switches. The address choice accepts an argument only
 * on the service's own host over https and otherwise falls back to the built-in start address.
 * Expected values are built from the build settings, so the tables follow a change of host. The
 * WebKit test changes the process environment and leaves both variables set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kelto/build_settings.hpp"
#include "same_host.hpp"
#include "signin/cli.hpp"
#include "start_choices.hpp"

namespace {

using kelto::SigninAction;
const std::string START(kelto::settings::START_ADDRESS);
const std::string ORIGIN(kelto::settings::SERVICE_ORIGIN);
// Skips the three characters of "://", leaving the bare host. It reads ORIGIN, so it must stay
// below it: constants in one file are initialised from top to bottom.
const std::string HOST = ORIGIN.substr(ORIGIN.find("://") + 3);

// The views borrow their text, so the vector passed in must outlive the result.
std::vector<std::string_view> views(const std::vector<std::string>& args) { return {args.begin(), args.end()}; }

// A flag must match exactly, without a value, extra spaces or another letter case. It may stand at
// any position, even the first. When both flags are given, State wins in either order.
TEST(Startup, SigninFlags) {
    struct Case {
        std::vector<std::string> args;
        SigninAction action;
    } cases[] = {
        {{"kelto-lumo"}, SigninAction::None},
        {{"kelto-lumo", "--kelto-signin-state"}, SigninAction::State},
        {{"kelto-lumo", "--kelto-signout"}, SigninAction::Signout},
        {{"kelto-lumo", "--kelto-signout", "--kelto-signin-state"}, SigninAction::State},
        {{"kelto-lumo", "--kelto-signin-state", "--kelto-signout"}, SigninAction::State},
        {{"--kelto-signout"}, SigninAction::Signout},
        {{"kelto-lumo", START, "x", "--kelto-signout"}, SigninAction::Signout},
        {{"kelto-lumo", "--kelto-signout=1"}, SigninAction::None},
        {{"kelto-lumo", "--kelto-signout "}, SigninAction::None},
        {{"kelto-lumo", "--Kelto-Signout"}, SigninAction::None},
        {{"kelto-lumo", "--kelto-signin"}, SigninAction::None},
        {{"kelto-lumo", "--kelto-signin-state\xff"}, SigninAction::None},
        {{"kelto-lumo", " --kelto-signin-state"}, SigninAction::None},
    };
    for (const auto& c : cases) {
        const auto args = views(c.args);
        EXPECT_EQ(kelto::find_signin_action(args), c.action) << c.args.back();
    }
}

// The scheme must be https and the host must match as a whole, ignoring letter case; port and user
// details do not count. A host that merely starts with or ends in the right name is refused.
TEST(Startup, SameHostHttps) {
    struct Case {
        std::string candidate;
        bool accepted;
    } cases[] = {
        {START, true},
        {"https://" + HOST + "/app/other?x=1#f", true},
        {"HTTPS://" + std::string("APP.") + HOST.substr(4), true},
        {"https://" + HOST + ":8443/", true},
        {"https://user:pw@" + HOST + "/", true},
        {"https://" + HOST, true},
        {"http://" + HOST + "/app/lumo", false},
        {"https://sub." + HOST + "/", false},
        {"https://" + HOST + ".evil.example/", false},
        {"https://evil.example/", false},
        {"wss://" + HOST + "/", false},
        {"/app/lumo", false},
        {HOST + "/app/lumo", false},
        {"", false},
        {"--kelto-anything", false},
        {"https://", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kelto::same_host_https(c.candidate), c.accepted) << c.candidate;
}

// Only the argument right after the program name is considered, so a good address in second place
// is ignored. An accepted one is returned as written, with its capitals, leading spaces and "%41".
// Invalid UTF-8 falls back to the start address.
TEST(Startup, StartAddress) {
    struct Case {
        std::vector<std::string> args;
        std::string start;
    } cases[] = {
        {{"kelto-lumo"}, START},
        {{"kelto-lumo", "https://" + HOST + "/app/x?y=%41"}, "https://" + HOST + "/app/x?y=%41"},
        {{"kelto-lumo", "HTTPS://APP." + HOST.substr(4) + "/Path"}, "HTTPS://APP." + HOST.substr(4) + "/Path"},
        {{"kelto-lumo", "  https://" + HOST + "/"}, "  https://" + HOST + "/"},
        {{"kelto-lumo", "http://" + HOST + "/"}, START},
        {{"kelto-lumo", "https://a." + HOST + "/"}, START},
        {{"kelto-lumo", ""}, START},
        {{"kelto-lumo", "--verbose"}, START},
        {{"kelto-lumo", "https://" + HOST + "/\xff"}, START},
        {{"kelto-lumo", "x", "https://" + HOST + "/second"}, START},
    };
    for (const auto& c : cases) {
        const auto args = views(c.args);
        EXPECT_EQ(kelto::choose_start_address(args), c.start) << c.args.back();
    }
}

TEST(Startup, WebkitSwitchesOnlyWhenUnset) {
    // An empty value still counts as set, so the user's choice must survive the call.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "", 1);
    unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    kelto::set_webkit_switches();
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");

    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
    // Even a value that is not valid UTF-8 is left alone.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "\xff", 1);
    kelto::set_webkit_switches();
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "0");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "\xff");

    // Removing one variable brings back its default of "1", so the switches are judged separately
    // and on each call.
    unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    kelto::set_webkit_switches();
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
}

}  // namespace
