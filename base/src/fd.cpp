/*
 * Closes descriptors, writes whole buffers and turns system error numbers into texts.
 */
#include "base/fd.hpp"

#include <system_error>

namespace base {

std::string error_text(int error) { return std::generic_category().message(error); }

Result<void> UniqueFd::close() {
    // The member is cleared before the close, so the destructor cannot close the same number
    // again, even after a failure.
    int fd = std::exchange(fd_, -1);
    // Linux releases the descriptor even when close is interrupted.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail_errno();
    return {};
}

Result<void> write_all(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno();
        }
        // After a short write the rest goes round again: of 10 bytes with n = 4, the last 6
        // remain.
        bytes = bytes.subspan(size_t(n));
    }
    return {};
}

}  // namespace base
