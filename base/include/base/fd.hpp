// File descriptors owned by one scope, and the system's error texts.
#pragma once
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include <unistd.h>

#include "base/result.hpp"

namespace base {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closes now and reports a failure, which can be the first sign of a lost write.
    Result<void> close();
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// The display text of a system error number.
std::string error_text(int error);
inline std::unexpected<std::string> fail_errno(int error = errno) { return fail(error_text(error)); }

// Writes every byte, retrying interrupted and partial writes.
Result<void> write_all(int fd, std::span<const uint8_t> bytes);

}  // namespace base
