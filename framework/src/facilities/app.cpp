#include "facilities/registry.hpp"

namespace fw::facilities {

namespace {

// The framework's own version text.
constexpr std::string_view FRAMEWORK_VERSION = "1.0.0";

}  // namespace

bool handle_app(std::string_view command, InvokeRequest& request) {
    const AppConfig& config = request.app.context().config;
    if (command == "version") return answer(request, [&]() -> Result<Json> { return config.version; });
    if (command == "name") return answer(request, [&]() -> Result<Json> { return config.product_name; });
    if (command == "framework_version")
        return answer(request, [&]() -> Result<Json> { return std::string(FRAMEWORK_VERSION); });
    if (command == "identifier") return answer(request, [&]() -> Result<Json> { return config.identifier; });
    // The running program cannot tell which package format installed it.
    if (command == "bundle_type") return answer(request, [&]() -> Result<Json> { return nullptr; });
    if (command == "register_listener") return answer(request, [&] { return listen_in_caller(request); });
    if (command == "remove_listener") return answer(request, [&] { return unlisten_in_caller(request); });
    if (command == "supports_multiple_windows") return answer(request, [&]() -> Result<Json> { return true; });
    return false;
}

}  // namespace fw::facilities
