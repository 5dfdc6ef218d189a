#include "service.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "kelto/build_settings.hpp"

namespace signin_test {
namespace {

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::string control(const std::string& path, const std::string& body) {
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    const std::string url = std::string(kelto::settings::SERVICE_ORIGIN) + "/__test/" + path;
    std::string reply;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    long status = 0;
    if (curl_easy_perform(curl.get()) != CURLE_OK ||
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
        throw std::runtime_error("test service control call failed: " + path);
    }
    return reply;
}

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

std::optional<std::string> secret_tool_lookup() {
    const std::string command = "secret-tool lookup " + entry_attributes() + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    const int status = ::pclose(pipe.release());
    if (status != 0) return std::nullopt;
    return out;
}

bool secret_tool_store(const std::string& password, const std::string& extra_attributes) {
    const std::string command = "printf %s " + shell_quote(password) + " | secret-tool store --label=other-app " +
                                entry_attributes() + " " + extra_attributes;
    return std::system(command.c_str()) == 0;
}

int secret_tool_item_count() {
    const std::string command = "secret-tool search --all " + entry_attributes() + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return -1;
    int items = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) items += line[0] == '[';
    return items;
}

}  // namespace signin_test
