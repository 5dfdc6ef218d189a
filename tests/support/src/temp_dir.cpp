/*
 * Makes a uniquely named directory with mkdtemp and deletes the whole tree on destruction,
 * ignoring errors so that the destructor does not throw.
 */
#include "test_support/temp_dir.hpp"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace test_support {

TempDir::TempDir(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + std::string(prefix) +
                          "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X characters in place, so pattern now holds the real name.
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
