// The scripted test service (tests/harness/service.py) on the service's host inside the test
// network, and the private secret store next to it.
#pragma once
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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

// The raw password of the shared entry as another client (secret-tool) sees it, looking up with
// its own extra attributes too; none when absent.
std::optional<std::string> secret_tool_lookup(const std::string& extra_attributes = "");
// Stores a password under the shared entry's attributes (plus extra ones) with secret-tool, as
// another client would: in the default collection, or in the one named (an alias or a path).
bool secret_tool_store(const std::string& password, const std::string& extra_attributes = "",
                       const std::string& collection = "", const std::string& label = "other-app");

// A matching item as secret-tool lists it (locked or not).
struct StoredItem {
    std::string label;
    std::optional<std::string> secret;  // none for a locked item
    std::map<std::string, std::string> attributes;
};
std::vector<StoredItem> secret_tool_items();
// How many items, locked or not, match the shared entry's two attributes.
int secret_tool_item_count();

// A new collection of the session's keyring, made without a prompt and unlocked; its path.
std::string create_collection(const std::string& label);
void lock_collection(const std::string& path);
void unlock_collection(const std::string& path);
// Ends the session's keyring daemon and starts a new, unlocked one on the same bus.
void restart_keyring();

}  // namespace signin_test
