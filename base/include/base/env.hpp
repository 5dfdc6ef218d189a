// Environment variables read as Unicode text.
#pragma once
#include <optional>
#include <string>

namespace kelto {

// The variable's value when it is set and valid UTF-8; none otherwise.
std::optional<std::string> env_text(const char* name);

}  // namespace kelto
