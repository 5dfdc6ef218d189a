/*
 * Works on path strings alone: normalize folds a path into its shortest form, join and resolve
 * build one string and pass it through normalize, and dirname, basename and extname cut pieces out
 * of the text as given. base_directory reads variables through the lookup it is handed and uses
 * the same helpers to tidy the result. Nothing is kept between calls, and the string_view
 * arguments need to live only as long as the call.
 */
#include "facilities/path_rules.hpp"

#include <vector>

namespace fw::path {

namespace {

// The size check keeps one character, so "/" and "///" both end as "/" and the root never becomes
// empty.
std::string_view strip_trailing_slashes(std::string_view p) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    return p;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
    if (path.empty()) return ".";
    bool absolute = is_absolute(path);
    bool trailing = path.back() == '/';
    std::vector<std::string_view> stack;
    size_t start = 0;
    // The bound is inclusive so that the last part is taken too: end becomes size, start becomes
    // size + 1, and the loop stops.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // A ".." cancels the part before it, but not another ".." kept in a relative path:
        // "a/../../b" gives "../b", while "/../b" gives "/b".
        if (part == "..") {
            if (!stack.empty() && stack.back() != "..")
                stack.pop_back();
            else if (!absolute)
                stack.push_back(part);  // above the root there is nothing to go to
            continue;
        }
        stack.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < stack.size(); ++i) {
        if (i) out += '/';
        out += stack[i];
    }
    // Parts that cancel out, as in "a/..", leave the current directory.
    if (out.empty()) out = ".";
    // A trailing slash survives, so "a/b/" stays "a/b/"; the root already ends in one and gets no
    // second.
    if (trailing && out.back() != '/') out += '/';
    return out;
}

// Absolute later parts do not restart the path: "a" and "/b" make "a//b", which normalizes to
// "a/b".
std::string join(std::span<const std::string> parts) {
    std::string joined;
    for (auto& p : parts) {
        if (p.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += p;
    }
    return joined.empty() ? "." : normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
    std::string resolved;
    bool absolute = false;
    // "/a", "b", "../c" grows from "../c" to "b/../c" to "/a/b/../c", and normalizes to "/a/c".
    for (size_t i = parts.size(); i-- > 0 && !absolute;) {
        if (parts[i].empty()) continue;
        resolved = resolved.empty() ? parts[i] : std::string(parts[i]).append("/").append(resolved);
        absolute = is_absolute(parts[i]);
    }
    if (!absolute) resolved = std::string(cwd) + (resolved.empty() ? "" : "/" + resolved);
    std::string out = normalize(resolved);
    return std::string(strip_trailing_slashes(out));
}

std::string dirname(std::string_view path) {
    if (path.empty()) return ".";
    std::string_view p = strip_trailing_slashes(path);
    size_t slash = p.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // The cut keeps the slash before stripping, so "/a" gives "/" and "a/b" gives "a".
    return std::string(strip_trailing_slashes(p.substr(0, slash + 1)));
}

std::string basename(std::string_view path, std::string_view ext) {
    std::string_view p = strip_trailing_slashes(path);
    if (p == "/") return "";
    size_t slash = p.rfind('/');
    std::string_view base = slash == std::string_view::npos ? p : p.substr(slash + 1);
    // The strict size comparison keeps a name that equals the extension: ".txt" without ".txt"
    // stays ".txt".
    if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.remove_suffix(ext.size());
    return std::string(base);
}

std::string extname(std::string_view path) {
    std::string base = basename(path);
    size_t dot = base.rfind('.');
    // A leading dot marks no extension, so ".profile" has none, and ".." needs its own test
    // because its last dot is at index 1.
    if (dot == std::string::npos || dot == 0 || base == "..") return "";
    return base.substr(dot);
}

base::Result<std::string> base_directory(std::string_view name, const EnvLookup& env, std::string_view identifier) {
    // XDG: a variable counts only when it holds an absolute path.
    auto absolute_var = [&](const char* var) -> std::optional<std::string> {
        auto value = env(var);
        if (value && is_absolute(*value)) return std::string(strip_trailing_slashes(normalize(*value)));
        return std::nullopt;
    };
    auto home = absolute_var("HOME");
    // The variable wins over the fallback, so a missing HOME fails only when the variable is
    // unusable too.
    auto under_home = [&](const char* var, const char* fallback) -> base::Result<std::string> {
        if (auto v = absolute_var(var)) return *v;
        if (!home) return base::fail("the home directory is not known");
        return normalize(*home + "/" + fallback);
    };
    struct Base {
        std::string_view name;
        const char* var;
        const char* fallback;
    };
    static constexpr Base BASES[] = {
        {"cache", "XDG_CACHE_HOME", ".cache"},       {"config", "XDG_CONFIG_HOME", ".config"},
        {"data", "XDG_DATA_HOME", ".local/share"},   {"localData", "XDG_DATA_HOME", ".local/share"},
        {"state", "XDG_STATE_HOME", ".local/state"},
    };
    std::string_view base_name = name;
    bool app_scoped = false;
    // Names beginning with "app" must be in the table; others fail here, before the base lookup.
    if (name.starts_with("app") && name.size() > 3) {
        static constexpr std::pair<std::string_view, std::string_view> APP[] = {
            {"appCache", "cache"}, {"appConfig", "config"}, {"appData", "data"}, {"appLocalData", "localData"}};
        for (auto& [app, base] : APP)
            if (name == app) {
                base_name = base;
                app_scoped = true;
            }
        if (!app_scoped) return base::fail("unknown directory `" + std::string(name) + "`");
        if (identifier.empty()) return base::fail("the application has no identifier");
    }
    if (base_name == "home") {
        if (!home) return base::fail("the home directory is not known");
        return *home;
    }
    if (base_name == "runtime") {
        if (auto v = absolute_var("XDG_RUNTIME_DIR")) return *v;
        return base::fail("the runtime directory is not known");
    }
    if (base_name == "temp") return absolute_var("TMPDIR").value_or("/tmp");
    for (auto& b : BASES)
        if (b.name == base_name) {
            auto dir = under_home(b.var, b.fallback);
            // The identifier is added only after the base directory was found; a failure passes
            // through unchanged.
            if (dir && app_scoped) *dir = normalize(*dir + "/" + std::string(identifier));
            return dir;
        }
    return base::fail("unknown directory `" + std::string(name) + "`");
}

}  // namespace fw::path
