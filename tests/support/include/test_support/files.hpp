// Whole-file reads and writes for tests.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Creates or truncates the file; throws when it cannot be written.
void write_file(const std::filesystem::path& path, std::string_view text);
void write_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The file's bytes, none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);
// The file's bytes, empty when it cannot be read.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);

// Sets a file's modification time to now + offset (negative: in the past); throws on failure.
void set_mtime_from_now(const std::filesystem::path& path, std::chrono::nanoseconds offset);

}  // namespace test_support
