#include "facilities/facility.hpp"

namespace fw::facilities {

namespace {

// The framework's own version text.
constexpr std::string_view FRAMEWORK_VERSION = "1.0.0";

const AppConfig& config(const InvokeRequest& request) { return request.app.context().config; }

base::Result<Json> version(const InvokeRequest& request) { return config(request).version; }
base::Result<Json> name(const InvokeRequest& request) { return config(request).product_name; }
base::Result<Json> framework_version(const InvokeRequest&) { return std::string(FRAMEWORK_VERSION); }
base::Result<Json> identifier(const InvokeRequest& request) { return config(request).identifier; }
// The running program cannot tell which package format installed it.
base::Result<Json> bundle_type(const InvokeRequest&) { return nullptr; }
base::Result<Json> supports_multiple_windows(const InvokeRequest&) { return true; }

constexpr Command COMMANDS[] = {
    {"version", true, version},
    {"name", true, name},
    {"framework_version", true, framework_version},
    {"identifier", true, identifier},
    {"bundle_type", true, bundle_type},
    {"register_listener", true, listen_in_caller},
    {"remove_listener", true, unlisten_in_caller},
    {"supports_multiple_windows", true, supports_multiple_windows},
    // Not offered: the application's look and life belong to the application.
    {"app_hide", false, nullptr},
    {"app_show", false, nullptr},
    {"default_window_icon", false, nullptr},
    {"set_app_theme", false, nullptr},
    {"exit", false, nullptr},
    {"restart", false, nullptr},
    {"locale", false, nullptr},
};

}  // namespace

constexpr Facility APP{"app", COMMANDS};

}  // namespace fw::facilities
