// A fast first reading of request bodies. The general JSON reader goes character by character
// (about 120 MiB/s here), which made large string arguments, such as installer chunks, cost
// more than their transport.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "framework/app.hpp"

namespace fw {

// Spare capacity after a body that lets the fast reader parse it where it is instead of a copy.
inline constexpr std::size_t FAST_READ_PADDING = 64;

// The body's JSON value, the same as the general reader gives, or none when this reader cannot
// decide: a syntax error, a number it cannot hold, or max_depth levels of nesting or more. The
// general reader then gives the answer and its error text.
std::optional<Json> fast_read_json(const std::string& body, std::size_t max_depth);

// The same, keeping the reader's buffers on this thread for the next body until
// release_kept_json_reader() on this thread: fresh memory for a large body costs more than
// reading it.
std::optional<Json> fast_read_json_kept(const std::string& body, std::size_t max_depth);
void release_kept_json_reader();

}  // namespace fw
