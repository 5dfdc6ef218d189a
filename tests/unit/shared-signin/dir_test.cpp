// The sign-in directory: its name and where it goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "shared_signin/dir.hpp"
#include "test_support/env.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

using namespace shared_signin;
using test_support::ScopedEnv;
using test_support::TempDir;

TEST(SigninDir, NameIsFnvOfHome) {
    EXPECT_EQ(signin_dir_name(""), "kelto-signin-84222325");
    EXPECT_EQ(signin_dir_name("/home/user"), "kelto-signin-09ba673d");
    EXPECT_EQ(signin_dir_name("/root"), "kelto-signin-d5b83f0a");
}

TEST(SigninDir, ChoosesBase) {
    using O = std::optional<std::string>;
    const struct {
        O own, runtime, tmp, home;
        std::string dir;
    } cases[] = {
        {"rel/dir", "/run/x", "/t", "/root", "rel/dir"},
        {" spaced ", std::nullopt, std::nullopt, std::nullopt, " spaced "},
        {"", "/run/x", "/t", "/root", "/run/x/kelto-signin-d5b83f0a"},
        {std::nullopt, "", "/t", "/home/user", "/t/kelto-signin-09ba673d"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/tmp/kelto-signin-84222325"},
        {std::nullopt, "/run/x", std::nullopt, "", "/run/x/kelto-signin-84222325"},
        {std::nullopt, "/run/x", std::nullopt, "\xff", "/run/x/kelto-signin-84222325"},
    };
    for (const auto& c : cases) {
        ScopedEnv own("KELTO_SIGNIN_DIR", c.own), runtime("XDG_RUNTIME_DIR", c.runtime), tmp("TMPDIR", c.tmp),
            home("HOME", c.home);
        EXPECT_EQ(signin_dir().string(), c.dir);
    }
}

// Another user (or anything but a directory) under the name in the shared temporary directory:
// a private place of this user instead.
TEST(SigninDir, FallsBackWhenTheSharedOneIsTaken) {
    TempDir tmp;
    const std::string name = signin_dir_name("/home/user");
    test_support::write_file(tmp / name, "");
    using O = std::optional<std::string>;
    const struct {
        O state;
        std::string dir;
    } cases[] = {
        {(tmp / "state").string(), (tmp / "state" / name).string()},
        {std::nullopt, "/home/user/.local/state/" + name},
        {"relative", "/home/user/.local/state/" + name},
    };
    for (const auto& c : cases) {
        ScopedEnv own("KELTO_SIGNIN_DIR", std::nullopt), runtime("XDG_RUNTIME_DIR", std::nullopt),
            tmpdir("TMPDIR", tmp.path().string()), home("HOME", "/home/user"), state("XDG_STATE_HOME", c.state);
        EXPECT_EQ(signin_dir().string(), c.dir);
    }
    std::filesystem::remove(tmp / name);
    std::filesystem::create_directory(tmp / name);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt), tmpdir("TMPDIR", tmp.path().string()),
        home("HOME", "/home/user");
    EXPECT_EQ(signin_dir(), tmp / name) << "our own directory stays where it is";
}
