// The scripted test service (tests/harness/service.py) on the service's host inside the test
// network, and the private secret store next to it.
#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace signin_test {

// Forgets every script and every recorded request.
void service_reset();
// Adds a reply script: {"path", "status", "body", "headers", "delay", "stall", "times", "when"}.
void service_script(const nlohmann::json& script);
// Every request seen outside /__test/ (method, host, path, query, headers, body).
nlohmann::json service_requests();
// The requests seen for one path.
nlohmann::json service_requests(const std::string& path);
// The service's static root: a file there answers POSTs to its path when no script does.
std::filesystem::path service_root();

// The raw password of the shared entry as another client (secret-tool) sees it; none when absent.
std::optional<std::string> secret_tool_lookup();
// Stores a password under the shared entry's attributes (plus extra ones) with secret-tool.
bool secret_tool_store(const std::string& password, const std::string& extra_attributes = "");
// How many items, locked or not, match the shared entry's two attributes.
int secret_tool_item_count();

}  // namespace signin_test
