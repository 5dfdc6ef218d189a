#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/env.hpp"
#include "facilities/path_rules.hpp"
#include "facilities/registry.hpp"
#include "gobject_ptr.hpp"

namespace fw::facilities {

namespace {

Result<std::vector<std::string>> string_list(const InvokeRequest& request, std::string_view key) {
    auto value = command_arg<Json>(request, key);
    if (!value) return fail(value.error());
    auto bad = [&] {
        return fail("invalid args `" + std::string(key) + "` for command `" + request.command +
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
Result<Json> with_path(const InvokeRequest& request, F&& rule) {
    auto path = command_arg<std::string>(request, "path");
    if (!path) return fail(path.error());
    return rule(*path);
}

Result<Json> resolve(const InvokeRequest& request) {
    auto parts = string_list(request, "paths");
    if (!parts) return fail(parts.error());
    GCharPtr cwd{g_get_current_dir()};
    return path::resolve(*parts, cwd.get());
}

Result<Json> resolve_directory(const InvokeRequest& request) {
    auto directory = command_arg<std::string>(request, "directory");
    if (!directory) return fail(directory.error());
    auto sub = command_arg_optional<std::string>(request, "path");
    if (!sub) return fail(sub.error());
    auto base = path::base_directory(*directory, env, request.app.context().config.identifier);
    if (!base) return fail(base.error());
    if (!*sub || (*sub)->empty()) return *base;
    std::string parts[] = {*base, **sub};
    return path::join(parts);
}

}  // namespace

bool handle_path(std::string_view command, InvokeRequest& request) {
    if (command == "basename")
        return answer(request, [&] {
            return with_path(request, [&](const std::string& p) -> Result<Json> {
                auto ext = command_arg_optional<std::string>(request, "ext");
                if (!ext) return fail(ext.error());
                return path::basename(p, ext->value_or(""));
            });
        });
    if (command == "dirname")
        return answer(request,
                      [&] { return with_path(request, [](auto& p) -> Result<Json> { return path::dirname(p); }); });
    if (command == "extname")
        return answer(request,
                      [&] { return with_path(request, [](auto& p) -> Result<Json> { return path::extname(p); }); });
    if (command == "is_absolute")
        return answer(request,
                      [&] { return with_path(request, [](auto& p) -> Result<Json> { return path::is_absolute(p); }); });
    if (command == "normalize")
        return answer(request,
                      [&] { return with_path(request, [](auto& p) -> Result<Json> { return path::normalize(p); }); });
    if (command == "join")
        return answer(request, [&]() -> Result<Json> {
            auto parts = string_list(request, "paths");
            if (!parts) return fail(parts.error());
            return path::join(*parts);
        });
    if (command == "resolve") return answer(request, [&] { return resolve(request); });
    if (command == "resolve_directory") return answer(request, [&] { return resolve_directory(request); });
    return false;
}

}  // namespace fw::facilities
