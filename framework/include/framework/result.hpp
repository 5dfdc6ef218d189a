#pragma once
#include <expected>
#include <string>

namespace fw {

// Every fallible framework operation answers a value or a display text.
template <class T = void>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace fw
