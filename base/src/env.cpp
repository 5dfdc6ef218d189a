/*
 * Environment lookups in which the text form adds a UTF-8 check and an owned copy to the byte
 * form.
 */
#include "base/env.hpp"

#include <cstdlib>

#include "base/utf8.hpp"

namespace base {

std::optional<std::string_view> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // The view borrows the environment's own storage, so a later setenv or unsetenv can invalidate
    // it.
    return std::string_view(value);
}

std::optional<std::string> env_text(const char* name) {
    const auto value = env_value(name);
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    return std::string(*value);
}

}  // namespace base
