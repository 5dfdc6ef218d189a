/*
 * Drives the scripted service and the session's keyring on behalf of the tests. Service calls are
 * POSTs below /__test/ on the same origin the client under test uses, while keyring work goes
 * through shell commands. Nothing is cached here: the state lives in those other processes, and
 * each query asks them again. Failed control calls and failed collection commands throw, whereas
 * the secret-tool helpers report failure as none, false or an empty list.
 */
#include "service.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "kelto/build_settings.hpp"

namespace signin_test {
namespace {

// libcurl calls this for each piece of the body, and returning any count other than the one it
// passed in aborts the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::string control(const std::string& path, const std::string& body) {
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    const std::string url = std::string(kelto::settings::SERVICE_ORIGIN) + "/__test/" + path;
    std::string reply;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // Setting the field data makes the request a POST, even with an empty body. libcurl keeps only
    // the pointer, so body has to outlive the transfer.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    long status = 0;
    // libcurl counts an HTTP error reply as a completed transfer, so the status needs its own
    // check.
    if (curl_easy_perform(curl.get()) != CURLE_OK ||
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
        throw std::runtime_error("test service control call failed: " + path);
    }
    return reply;
}

// Closes the quotes around each single quote and adds an escaped one: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string entry_attributes() {
    return "service " + shell_quote(std::string(kelto::settings::VAULT_SERVICE_ID)) + " username shared";
}

}  // namespace

void service_reset() { control("reset", "{}"); }

void service_script(const nlohmann::json& script) { control("script", script.dump()); }

nlohmann::json service_requests() { return nlohmann::json::parse(control("requests", "")); }

nlohmann::json service_requests(const std::string& path) {
    // Starts as an array so that a path without requests gives an empty list and not null.
    nlohmann::json matching = nlohmann::json::array();
    for (const auto& r : service_requests())
        if (r["path"] == path) matching.push_back(r);
    return matching;
}

std::filesystem::path service_root() {
    const char* root = std::getenv("KT_SERVICE_ROOT");
    if (root == nullptr) throw std::runtime_error("KT_SERVICE_ROOT is not set: run through run-in-env --service");
    return root;
}

namespace {

// What command wrote on its standard output, none when it failed.
std::optional<std::string> output_of(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    // release() gives up ownership first, so the pipe is closed once and its exit status can be
    // read.
    if (::pclose(pipe.release()) != 0) return std::nullopt;
    return out;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

// The extra attributes go into the command unquoted so they can hold several names and values;
// callers quote them where needed.
std::optional<std::string> secret_tool_lookup(const std::string& extra_attributes) {
    return output_of("secret-tool lookup " + entry_attributes() + " " + extra_attributes + " 2>/dev/null");
}

bool secret_tool_store(const std::string& password, const std::string& extra_attributes, const std::string& collection,
                       const std::string& label) {
    // printf %s adds no newline, so the stored secret is exactly the password. The shell returns
    // the status of the last command in the pipe, which is secret-tool's.
    const std::string command = "printf %s " + shell_quote(password) +
                                " | secret-tool store --label=" + shell_quote(label) +
                                (collection.empty() ? "" : " --collection=" + shell_quote(collection)) + " " +
                                entry_attributes() + " " + extra_attributes;
    return std::system(command.c_str()) == 0;
}

std::vector<StoredItem> secret_tool_items() {
    const auto out = output_of("secret-tool search --all " + entry_attributes() + " 2>/dev/null");
    std::vector<StoredItem> items;
    std::istringstream lines(out.value_or(""));
    for (std::string line; std::getline(lines, line);) {
        // A line starting with "[" opens a new item, and the lines after it fill that item.
        if (line.starts_with("[")) {
            items.emplace_back();
            continue;
        }
        // Splits at the first " = ", so a value may contain another. "attribute.username = shared"
        // is stored as username with the value shared, the ten characters of "attribute." being
        // dropped.
        const auto eq = line.find(" = ");
        if (items.empty() || eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 3);
        if (key == "label") items.back().label = value;
        if (key == "secret") items.back().secret = value;
        if (key.starts_with("attribute.")) items.back().attributes[key.substr(10)] = value;
    }
    return items;
}

int secret_tool_item_count() { return static_cast<int>(secret_tool_items().size()); }

std::string create_collection(const std::string& label) {
    const auto path = output_of(std::string(SECRET_COLLECTION) + " create " + shell_quote(label) + " kt-second");
    // The helper prints the path and a newline, so fewer than two characters means no path; the
    // newline is cut off below.
    if (!path || path->size() < 2) throw std::runtime_error("cannot create a collection");
    return path->substr(0, path->size() - 1);
}

void lock_collection(const std::string& path) {
    // The path lands inside nested quotes without escaping, so it has to be a plain object path
    // such as create_collection returns.
    run("gdbus call --session -d org.freedesktop.secrets -o /org/freedesktop/secrets -m "
        "org.freedesktop.Secret.Service.Lock \"['" +
        path + "']\" >/dev/null");
}

void unlock_collection(const std::string& path) {
    // Must use the same password as create_collection.
    run(std::string(SECRET_COLLECTION) + " unlock " + shell_quote(path) + " kt-second");
}

void restart_keyring() { run(std::string(KEYRING_DAEMON) + " restart"); }

}  // namespace signin_test
