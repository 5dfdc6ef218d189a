#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "base/env.hpp"
#include "base/fd.hpp"
#include "base/utf8.hpp"
#include "own_dir.hpp"
#include "shared_signin/dir.hpp"

namespace shared_signin {
namespace {

constexpr const char* MARKER_NAME = "signed-out-at";

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool shared_signin_enabled() {
    const auto value = base::env_text("KELTO_SHARED_SIGNIN");
    return !value || base::trim_white_space(*value) != "0";
}

std::string signin_dir_name(std::string_view home) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : home) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    char name[32];
    std::snprintf(name, sizeof name, "kelto-signin-%08x", static_cast<unsigned>(static_cast<uint32_t>(hash)));
    return name;
}

std::filesystem::path signin_dir() {
    if (const auto own = base::env_value("KELTO_SIGNIN_DIR").value_or(""); !own.empty())
        return std::filesystem::path(std::string(own));
    std::filesystem::path parent;
    if (const auto runtime = base::env_value("XDG_RUNTIME_DIR").value_or(""); !runtime.empty()) {
        parent = std::string(runtime);
    } else if (const auto tmp = base::env_value("TMPDIR").value_or(""); !tmp.empty()) {
        parent = std::string(tmp);
    } else {
        parent = "/tmp";
    }
    return parent / signin_dir_name(base::env_text("HOME").value_or(""));
}

int64_t now_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

int64_t parse_signed_out_at(std::string_view text) {
    if (!base::is_valid_utf8(text)) return 0;
    std::string_view s = base::trim_white_space(text);
    std::string_view digits = s;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) digits.remove_prefix(1);
    if (!all_digits(digits)) return 0;
    // from_chars takes a "-" but not a "+".
    if (s.front() == '+') s.remove_prefix(1);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    return value;
}

namespace {

// The marker's stamp in the directory open as dir_fd; 0 on any failure.
int64_t read_marker(int dir_fd) {
    base::UniqueFd fd(::openat(dir_fd, MARKER_NAME, O_RDONLY | O_CLOEXEC));
    if (!fd) return 0;
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return parse_signed_out_at(text);
}

}  // namespace

int64_t read_signed_out_at(const std::filesystem::path& dir) {
    const auto own = open_own_directory(dir, false);
    return own ? read_marker(own->get()) : 0;
}

void write_signed_out_at(const std::filesystem::path& dir) {
    const auto own = open_own_directory(dir, true);
    if (!own) return;
    const int dir_fd = own->get();
    int64_t stamp = now_millis();
    const int64_t previous = read_marker(dir_fd);
    // Stamps grow strictly, also when the clock went back or within one millisecond.
    if (previous == std::numeric_limits<int64_t>::max()) {
        stamp = previous;
    } else if (previous + 1 > stamp) {
        stamp = previous + 1;
    }
    // Written aside and renamed over the marker, so that no reader ever finds it empty or half
    // written; a link planted as the marker is replaced, never followed.
    const std::string temporary = std::string(MARKER_NAME) + "." + std::to_string(::getpid()) + ".tmp";
    (void)::unlinkat(dir_fd, temporary.c_str(), 0);  // left by an earlier process with this id
    base::UniqueFd fd(::openat(dir_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return;
    const std::string text = std::to_string(stamp) + "\n";
    const bool written =
        base::write_all(fd.get(), {reinterpret_cast<const uint8_t*>(text.data()), text.size()}).has_value();
    fd.reset();
    if (!written || ::renameat(dir_fd, temporary.c_str(), dir_fd, MARKER_NAME) != 0)
        (void)::unlinkat(dir_fd, temporary.c_str(), 0);
}

}  // namespace shared_signin
