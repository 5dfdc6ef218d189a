#include <gtest/gtest.h>

#include <map>

#include "facilities/path_rules.hpp"

namespace {

namespace p = fw::path;

TEST(PathRules, Normalize) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "."},
        {".", "."},
        {"./", "./"},
        {"/", "/"},
        {"//", "/"},
        {"a/b/../c", "a/c"},
        {"/a/./b//c/", "/a/b/c/"},
        {"../a/..", ".."},
        {"/../a", "/a"},
        {"a/..", "."},
        {"a/../..", ".."},
        {"../../x", "../../x"},
        {"a//b", "a/b"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(p::normalize(in), out) << in;
}

TEST(PathRules, JoinAndResolve) {
    using V = std::vector<std::string>;
    EXPECT_EQ(p::join(V{"a", "b", "../c"}), "a/c");
    EXPECT_EQ(p::join(V{"/a", "", "/b/"}), "/a/b/");
    EXPECT_EQ(p::join(V{}), ".");
    EXPECT_EQ(p::join(V{"", ""}), ".");
    EXPECT_EQ(p::resolve(V{"a", "b"}, "/cwd"), "/cwd/a/b");
    EXPECT_EQ(p::resolve(V{"/x", "y", "/z", "w/"}, "/cwd"), "/z/w");
    EXPECT_EQ(p::resolve(V{}, "/cwd/"), "/cwd");
    EXPECT_EQ(p::resolve(V{"/"}, "/cwd"), "/");
    EXPECT_EQ(p::resolve(V{"../.."}, "/a"), "/");
}

TEST(PathRules, Parts) {
    struct Case {
        const char* path;
        const char* dir;
        const char* base;
        const char* ext;
    } cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt", ".txt"},
        {"/a/b/", "/a", "b", ""},
        {"a", ".", "a", ""},
        {"/a", "/", "a", ""},
        {"/", "/", "", ""},
        {"", ".", "", ""},
        {"a.tar.gz", ".", "a.tar.gz", ".gz"},
        {".bashrc", ".", ".bashrc", ""},
        {"a.", ".", "a.", "."},
        {"..", ".", "..", ""},
        {"/a//b//", "/a", "b", ""},
        {"//a", "/", "a", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p::dirname(c.path), c.dir) << c.path;
        EXPECT_EQ(p::basename(c.path), c.base) << c.path;
        EXPECT_EQ(p::extname(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(p::basename("/a/b.txt", ".txt"), "b");
    EXPECT_EQ(p::basename("/a/.txt", ".txt"), ".txt");
    EXPECT_EQ(p::basename("/a/b.txt", "x"), "b.txt");
    EXPECT_TRUE(p::is_absolute("/x"));
    EXPECT_FALSE(p::is_absolute("x/"));
    EXPECT_FALSE(p::is_absolute(""));
}

TEST(PathRules, BaseDirectories) {
    std::map<std::string, std::string> env = {
        {"HOME", "/home/u/"},
        {"XDG_CONFIG_HOME", "/cfg"},
        {"XDG_CACHE_HOME", "relative/ignored"},
        {"XDG_RUNTIME_DIR", "/run/user/1"},
    };
    p::EnvLookup lookup = [&](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    const std::pair<const char*, const char*> cases[] = {
        {"home", "/home/u"},
        {"config", "/cfg"},
        {"cache", "/home/u/.cache"},
        {"data", "/home/u/.local/share"},
        {"localData", "/home/u/.local/share"},
        {"state", "/home/u/.local/state"},
        {"runtime", "/run/user/1"},
        {"temp", "/tmp"},
        {"appConfig", "/cfg/org.example.app"},
        {"appCache", "/home/u/.cache/org.example.app"},
        {"appData", "/home/u/.local/share/org.example.app"},
    };
    for (auto [name, dir] : cases) {
        auto got = p::base_directory(name, lookup, "org.example.app");
        ASSERT_TRUE(got) << name << ": " << got.error();
        EXPECT_EQ(*got, dir) << name;
    }
    EXPECT_EQ(p::base_directory("Cache", lookup, "x").error(), "unknown directory `Cache`");
    EXPECT_EQ(p::base_directory("appFoo", lookup, "x").error(), "unknown directory `appFoo`");
    EXPECT_EQ(p::base_directory("appData", lookup, "").error(), "the application has no identifier");
    env.erase("XDG_RUNTIME_DIR");
    env.erase("HOME");
    EXPECT_EQ(p::base_directory("runtime", lookup, "x").error(), "the runtime directory is not known");
    EXPECT_EQ(p::base_directory("data", lookup, "x").error(), "the home directory is not known");
    EXPECT_EQ(*p::base_directory("config", lookup, "x"), "/cfg");
    env["TMPDIR"] = "/var/tmp/";
    EXPECT_EQ(*p::base_directory("temp", lookup, "x"), "/var/tmp");
}

}  // namespace
