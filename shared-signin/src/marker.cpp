#include "shared_signin/marker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "base/fd.hpp"
#include "base/utf8.hpp"
#include "own_dir.hpp"
#include "shared_signin/clock.hpp"

namespace shared_signin {
namespace {

constexpr const char* MARKER_NAME = "signed-out-at";
// More than any stamp with white space around it; a longer file is no marker.
constexpr std::size_t MARKER_MAX = 64;

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool raise_stamp(std::atomic<int64_t>& seen, int64_t stamp) {
    int64_t old = seen.load();
    while (stamp > old)
        if (seen.compare_exchange_weak(old, stamp)) return true;
    return false;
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

// The marker's stamp in the directory open as dir_fd; 0 on any failure. Whatever stands under the
// name (a FIFO, a device, a link, a large file) costs one open that cannot block and one short read.
int64_t read_marker(int dir_fd) {
    base::UniqueFd fd(::openat(dir_fd, MARKER_NAME, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    char buffer[MARKER_MAX + 1];
    std::size_t size = 0;
    while (size < sizeof buffer) {
        const ssize_t n = ::read(fd.get(), buffer + size, sizeof buffer - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > MARKER_MAX) return 0;  // no marker of ours is that long
    return parse_signed_out_at(std::string_view(buffer, size));
}

}  // namespace

int64_t read_signed_out_at(const std::filesystem::path& dir) {
    const auto own = open_own_directory(dir, false);
    return own ? read_marker(own->get()) : 0;
}

void write_signed_out_at(const std::filesystem::path& dir, std::atomic<int64_t>* seen) {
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
    if (seen != nullptr) (void)raise_stamp(*seen, stamp);
    // Rewritten in place, as every app of the platform does: a reader that meets the file between
    // the truncation and the write reads 0, which never counts as a sign-out. A link is not
    // followed, and only a regular file is written to.
    base::UniqueFd fd(
        ::openat(dir_fd, MARKER_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const std::string text = std::to_string(stamp) + "\n";
    (void)base::write_all(fd.get(), {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

}  // namespace shared_signin
