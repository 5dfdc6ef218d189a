/*
 * Reads and writes whole files in binary mode and sets file times. Byte writes go through the text
 * writer, so both truncate and throw alike.
 */
#include "test_support/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace test_support {

void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open is at its end from the start, which gives the empty result.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void set_mtime_from_now(const std::filesystem::path& path, std::chrono::nanoseconds offset) {
    const auto at = std::chrono::system_clock::now().time_since_epoch() + offset;
    // Rounding down keeps the nanoseconds non-negative, as utimensat requires, even before the
    // epoch: -0.25 s becomes -1 s plus 750000000 ns.
    const auto secs = std::chrono::floor<std::chrono::seconds>(at);
    const long nanos = static_cast<long>(std::chrono::nanoseconds(at - secs).count());
    const struct timespec times[2] = {{secs.count(), nanos}, {secs.count(), nanos}};
    // The access time is set too, and for a symbolic link the link itself is changed, not its
    // target.
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) throw std::runtime_error("utimensat");
}

}  // namespace test_support
