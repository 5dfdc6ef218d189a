// weburl-parse: reads lines "INPUT" or "INPUT<TAB>BASE" (JSON strings) from standard input
// and prints one compact JSON object per line with the parsed URL's components, or
// {"failure":true} when the input or the base does not parse.
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "weburl/url.hpp"

namespace {

std::optional<std::string> json_string(std::string_view text) {
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    const nlohmann::json failure = {{"failure", true}};
    int status = 0;
    std::string line;
    for (long number = 1; std::getline(std::cin, line); ++number) {
        // A JSON string cannot hold a raw tab, so the first tab separates input and base.
        const size_t tab = line.find('\t');
        const auto input = json_string(std::string_view(line).substr(0, tab));
        std::optional<std::string> base;
        if (tab != std::string::npos) base = json_string(std::string_view(line).substr(tab + 1));
        if (!input || (tab != std::string::npos && !base)) {
            std::cerr << "weburl-parse: line " << number << ": expected a JSON string, optionally a tab and another\n";
            std::cout << failure.dump() << '\n';
            status = 1;
            continue;
        }
        const auto url = base ? weburl::url_parse(*input, *base) : weburl::url_parse(*input);
        if (!url) {
            std::cout << failure.dump() << '\n';
            continue;
        }
        nlohmann::ordered_json out = {
            {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
            {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
            {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
            {"hash", url->hash()},         {"origin", url->origin()},
        };
        std::cout << out.dump() << '\n';
    }
    return status;
}
