// The bridge's first decisions about a request, before the access tables are consulted.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gio/gio.h>

#include "core.hpp"
#include "framework/app.hpp"

namespace fw {

struct Refusal {
    int status;
    std::string text;
};

// Refuses anything but a POST carrying this run's invoke key and an engine-set Origin.
// Absent headers are null.
std::optional<Refusal> check_transport(const char* method, const char* key, const char* origin,
                                       std::string_view expected_key);

// Refuses a body that the page API never sends, before it is read: the media type must be
// "application/json" or "application/octet-stream". WebKit crashes while handing over a body
// that holds a Blob or File (alone or in FormData), and such a body arrives with the blob's type,
// with none, or as "multipart/form-data".
std::optional<Refusal> check_body_type(const char* media_type);

// The command name: the request path after its leading "/", percent-decoded; none when that
// is empty, holds an encoded NUL or a bad escape, or the path does not begin with "/".
std::optional<std::string> command_from_path(const char* path);

// Reads the whole request body from its stream (none is empty) into body, whose capacity is
// reused, leaving room after it for the fast JSON reader; expected is its announced length or 0.
// Fails when it is larger than MAX_BODY_BYTES or cannot be read.
base::Result<void> read_body(GInputStream* stream, size_t expected, std::string& body);

// The kept buffers (the body's and the fast JSON reader's) are given back a few seconds after
// the last body larger than KEPT_BYTES. Whether a body of body_size (re)starts that count: a large
// one does; a small one only starts it for a large kept buffer when no count runs (a long
// announced length, then a short body), so that small calls never put the give-back off.
inline constexpr size_t KEPT_BYTES = size_t{128} * 1024;
bool starts_give_back(size_t body_size, size_t kept_capacity, bool counting);

// Arrays and objects nested in a JSON body, the outermost object included.
inline constexpr size_t MAX_BODY_DEPTH = 512;

// The call's arguments from the body: raw bytes for "application/octet-stream", else a JSON
// object (an empty body is {}) of at most MAX_BODY_DEPTH levels. The bridge refuses a missing
// content type before the body is read (check_body_type); a null content_type here is read as JSON.
base::Result<std::variant<Json, std::vector<uint8_t>>> parse_payload(const char* content_type, const std::string& body);

// The bridge scheme's handler: every command call of every page.
void serve_bridge(const std::shared_ptr<AppCore>& core, WebKitURISchemeRequest* request);

// True when origin belongs to one of the application's own local schemes.
bool is_local_origin(std::string_view origin);

}  // namespace fw
