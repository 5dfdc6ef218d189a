// A fast first reading of request bodies. The general JSON reader goes character by character
// (about 120 MiB/s here), which made large string arguments, such as installer chunks, cost
// more than their transport.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

#include "framework/app.hpp"

namespace fw {

// The body's JSON value, the same as the general reader gives, or none when this reader cannot
// decide: a syntax error, a number it cannot hold, or max_depth levels of nesting or more. The
// general reader then gives the answer and its error text.
std::optional<Json> fast_read_json(std::string_view body, std::size_t max_depth);

}  // namespace fw
