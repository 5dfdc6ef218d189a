// Helpers shared by the sign-in tests.
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace signin_test {

// A fresh directory under the temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (or, with none, unsets) an environment variable for the scope; restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

void write_file(const std::filesystem::path& path, const std::string& text);
// The file's bytes, none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);
// Sets a file's modification time to now + offset (negative: in the past).
void set_mtime_from_now(const std::filesystem::path& path, std::chrono::nanoseconds offset);

}  // namespace signin_test
