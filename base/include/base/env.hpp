// Environment variables.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The variable's value as bytes when it is set (empty included); none otherwise.
std::optional<std::string_view> env_value(const char* name);

// The variable's value when it is set and valid UTF-8; none otherwise.
std::optional<std::string> env_text(const char* name);

}  // namespace base
