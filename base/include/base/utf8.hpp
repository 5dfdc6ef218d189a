// Paths are bytes; answers to the page are Unicode text.
#pragma once
#include <string>
#include <string_view>

namespace kelto::update {

// bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace kelto::update
