// A fresh directory for one test.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A new directory "PREFIX-XXXXXX" under TMPDIR (or /tmp when it is unset or empty), removed with
// everything in it when the value goes; throws when none can be made.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "kelto-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace test_support
