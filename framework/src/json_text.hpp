// JSON written as text.
#pragma once
#include <string>

#include "framework/ipc.hpp"

namespace fw {

// Compact JSON that never throws on text that is not UTF-8.
std::string dump_json(const Json& value);

}  // namespace fw
