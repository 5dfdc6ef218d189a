// The bridge's first decisions about a request, before the access tables are consulted.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace fw {

struct Refusal {
    int status;
    std::string text;
};

// Refuses anything but a POST carrying this run's invoke key and an engine-set Origin.
// Absent headers are null.
std::optional<Refusal> check_transport(const char* method, const char* key, const char* origin,
                                       std::string_view expected_key);

// True when origin belongs to one of the application's own local schemes.
bool is_local_origin(std::string_view origin);

}  // namespace fw
