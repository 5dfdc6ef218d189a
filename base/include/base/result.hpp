// Every fallible operation answers a value or a display text.
#pragma once
#include <expected>
#include <string>

namespace base {

template <class T = void>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace base
