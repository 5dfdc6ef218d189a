#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/env.hpp"
#include "facilities/facility.hpp"
#include "facilities/path_rules.hpp"
#include "gobject_ptr.hpp"

namespace fw::facilities {

namespace {

base::Result<std::vector<std::string>> string_list(const InvokeRequest& request, std::string_view key) {
    auto value = command_arg<Json>(request, key);
    if (!value) return base::fail(value.error());
    auto bad = [&] {
        return base::fail("invalid args `" + std::string(key) + "` for command `" + request.command +
                          "`: invalid type, expected an array of strings");
    };
    if (!value->is_array()) return bad();
    std::vector<std::string> parts;
    for (auto& item : *value) {
        if (!item.is_string()) return bad();
        parts.push_back(item.get<std::string>());
    }
    return parts;
}

std::optional<std::string> env(const char* name) {
    const auto value = base::env_value(name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

template <class F>
base::Result<Json> with_path(const InvokeRequest& request, F&& rule) {
    auto path = command_arg<std::string>(request, "path");
    if (!path) return base::fail(path.error());
    return rule(*path);
}

base::Result<Json> resolve(const InvokeRequest& request) {
    auto parts = string_list(request, "paths");
    if (!parts) return base::fail(parts.error());
    GCharPtr cwd{g_get_current_dir()};
    return path::resolve(*parts, cwd.get());
}

base::Result<Json> resolve_directory(const InvokeRequest& request) {
    auto directory = command_arg<std::string>(request, "directory");
    if (!directory) return base::fail(directory.error());
    auto sub = command_arg_optional<std::string>(request, "path");
    if (!sub) return base::fail(sub.error());
    auto base = path::base_directory(*directory, env, request.app.context().config.identifier);
    if (!base) return base::fail(base.error());
    if (!*sub || (*sub)->empty()) return *base;
    std::string parts[] = {*base, **sub};
    return path::join(parts);
}

base::Result<Json> basename(const InvokeRequest& request) {
    return with_path(request, [&](const std::string& p) -> base::Result<Json> {
        auto ext = command_arg_optional<std::string>(request, "ext");
        if (!ext) return base::fail(ext.error());
        return path::basename(p, ext->value_or(""));
    });
}

template <auto Rule>
base::Result<Json> on_path(const InvokeRequest& request) {
    return with_path(request, [](const std::string& p) -> base::Result<Json> { return Rule(p); });
}

base::Result<Json> join(const InvokeRequest& request) {
    auto parts = string_list(request, "paths");
    if (!parts) return base::fail(parts.error());
    return path::join(*parts);
}

constexpr Command COMMANDS[] = {
    {"resolve_directory", true, resolve_directory},
    {"resolve", true, resolve},
    {"normalize", true, on_path<path::normalize>},
    {"join", true, join},
    {"dirname", true, on_path<path::dirname>},
    {"extname", true, on_path<path::extname>},
    {"basename", true, basename},
    {"is_absolute", true, on_path<path::is_absolute>},
};

}  // namespace

constexpr Facility PATH{"path", COMMANDS};

}  // namespace fw::facilities
