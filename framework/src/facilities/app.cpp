#include "core.hpp"
#include "facilities/registry.hpp"

namespace fw::facilities {

namespace {

// App-level listeners share the event facility's bookkeeping.
Result<Json> register_listener(const InvokeRequest& request) {
    auto window = window_of_caller(request);
    if (!window) return fail(window.error());
    auto name = command_arg<std::string>(request, "event");
    if (!name) return fail(name.error());
    if (name->empty()) return fail("the event name must not be empty");
    return add_page_listener(*request.app.core(), window->label(), std::move(*name));
}

Result<Json> remove_listener(const InvokeRequest& request) {
    auto window = window_of_caller(request);
    if (!window) return fail(window.error());
    auto id = command_arg<uint64_t>(request, "id");
    if (!id) return fail(id.error());
    remove_page_listener(*request.app.core(), window->label(), *id);
    return nullptr;
}

}  // namespace

bool handle_app(std::string_view command, InvokeRequest& request) {
    const AppConfig& config = request.app.context().config;
    if (command == "version") return answer(request, [&]() -> Result<Json> { return config.version; });
    if (command == "name") return answer(request, [&]() -> Result<Json> { return config.product_name; });
    if (command == "framework_version")
        return answer(request, [&]() -> Result<Json> { return std::string(framework_version()); });
    if (command == "identifier") return answer(request, [&]() -> Result<Json> { return config.identifier; });
    // The running program cannot tell which package format installed it.
    if (command == "bundle_type") return answer(request, [&]() -> Result<Json> { return nullptr; });
    if (command == "register_listener") return answer(request, [&] { return register_listener(request); });
    if (command == "remove_listener") return answer(request, [&] { return remove_listener(request); });
    if (command == "supports_multiple_windows") return answer(request, [&]() -> Result<Json> { return true; });
    return false;
}

}  // namespace fw::facilities
