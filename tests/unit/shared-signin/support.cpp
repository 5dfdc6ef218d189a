/*
 * Gives the tests throwaway directories, temporary environment values and small file operations.
 * The two classes undo their effect in their destructors, so a test that returns early still
 * cleans up. Set-up steps that fail throw, which stops the test instead of letting it run on a
 * wrong state.
 */
#include "support.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace signin_test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kt-signin-test.XXXXXX";
    // mkdtemp replaces the Xs in the string itself, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code is used because an exception leaving a destructor would end
    // the process.
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied at once, as a later setenv may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void set_mtime_from_now(const std::filesystem::path& path, std::chrono::nanoseconds offset) {
    const auto at = std::chrono::system_clock::now().time_since_epoch() + offset;
    // Rounding down keeps the nanosecond part within 0 to 999999999, even before the epoch: -0.5 s
    // becomes -1 s and 500000000 ns.
    const auto secs = std::chrono::floor<std::chrono::seconds>(at);
    const struct timespec times[2] = {
        {secs.count(), static_cast<long>(std::chrono::nanoseconds(at - secs).count())},
        {secs.count(), static_cast<long>(std::chrono::nanoseconds(at - secs).count())},
    };
    // With this flag a symbolic link gets the time itself, not its target.
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) throw std::runtime_error("utimensat");
}

}  // namespace signin_test
