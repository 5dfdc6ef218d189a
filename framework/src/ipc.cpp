/*
 * Turns the payload of a web view's command call into typed C++ arguments and starts command
 * bodies as tasks. command_arg and command_arg_optional share one path: lookup finds the key,
 * convert checks the JSON type and reads the value, and arg_error adds the command and key to a
 * failure's detail. The templates are instantiated only through the FW_COMMAND_ARG list, so a new
 * argument type needs both a convert specialization and a line there.
 */
#include "framework/ipc.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "core.hpp"
#include "framework/executor.hpp"
#include "json_text.hpp"

namespace fw {

// The indent of -1 keeps the text on one line; the replace handler writes U+FFFD for invalid
// bytes, where the default strict handler would throw.
std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Only the first answer reaches finish; later ones are dropped silently, and a concurrent caller
// waits until the first has gone through.
void Responder::respond(base::Result<Json> answer) {
    std::call_once(once_, [&] { finish(std::move(answer)); });
}

base::Result<Window> window_of_caller(const InvokeRequest& request) {
    // A label alone is not enough: get_window must still find it, and the core is checked before
    // that lookup.
    if (request.window_label && request.app.core() && request.app.get_window(*request.window_label))
        return Window(request.app.core(), *request.window_label);
    return base::fail("the calling web view belongs to no window");
}

namespace {

// Numbers and booleans are shown with their value, while strings, arrays and objects are only
// named, so error texts stay short whatever the caller sent.
std::string type_name(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "value";
    }
}

// For example, true where text is wanted gives "invalid type: boolean `true`, expected a string".
std::unexpected<std::string> invalid_type(const Json& v, std::string_view expected) {
    return base::fail("invalid type: " + type_name(v) + ", expected " + std::string(expected));
}

// Converts one JSON value; the error is the reader's detail.
template <class T>
base::Result<T> convert(const Json& v);

template <>
base::Result<std::string> convert(const Json& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.get<std::string>();
}

// A view of the string in the request's arguments, valid while the request is: no copy.
template <>
base::Result<std::string_view> convert(const Json& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return std::string_view(v.get_ref<const std::string&>());
}

// Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
template <>
base::Result<double> convert(const Json& v) {
    if (!v.is_number()) return invalid_type(v, "a number");
    return v.get<double>();
}

template <>
base::Result<float> convert(const Json& v) {
    if (!v.is_number()) return invalid_type(v, "a number");
    return static_cast<float>(v.get<double>());
}

template <>
base::Result<uint64_t> convert(const Json& v) {
    // The order matters: is_number_integer is also true for unsigned values. The JSON parser
    // stores non-negative integers as unsigned, so a parsed -1 falls through to the second test,
    // and 2.0 to the type error.
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_number_integer())
        return base::fail("invalid value: integer `" + v.dump() + "`, expected a non-negative integer");
    return invalid_type(v, "a non-negative integer");
}

template <>
base::Result<int64_t> convert(const Json& v) {
    // Unsigned values also count as integers here, so they are excluded and go through the range
    // check below.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        // 9223372036854775807 passes; 9223372036854775808 is refused instead of wrapping to a
        // negative number.
        if (u > uint64_t(std::numeric_limits<int64_t>::max()))
            return base::fail("invalid value: integer `" + v.dump() + "`, expected a 64-bit signed integer");
        return int64_t(u);
    }
    return invalid_type(v, "an integer");
}

template <>
base::Result<bool> convert(const Json& v) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    return v.get<bool>();
}

// Accepts every JSON type, null included, and copies the whole value.
template <>
base::Result<Json> convert(const Json& v) {
    return v;
}

std::unexpected<std::string> arg_error(const InvokeRequest& request, std::string_view key, std::string_view detail) {
    return base::fail("invalid args `" + std::string(key) + "` for command `" + request.command +
                      "`: " + std::string(detail));
}

// The value under key; none when absent. Fails for a bytes payload.
base::Result<const Json*> lookup(const InvokeRequest& request, std::string_view key) {
    const Json* object = std::get_if<Json>(&request.payload);
    if (!object)
        return arg_error(request, key,
                         "command " + request.command + " expected a value for key " + std::string(key) +
                             " but the IPC call used a bytes payload");
    // JSON that is not an object counts as having no keys: optional arguments read as absent and
    // required ones are reported missing.
    if (!object->is_object()) return nullptr;
    auto it = object->find(key);
    // Points into the request's payload, so it must not outlive or survive a change to that
    // payload.
    return it == object->end() ? nullptr : &*it;
}

template <class T>
base::Result<T> read_value(const InvokeRequest& request, std::string_view key, const Json& value) {
    auto converted = convert<T>(value);
    if (!converted) return arg_error(request, key, converted.error());
    return converted;
}

}  // namespace

template <class T>
base::Result<T> command_arg(const InvokeRequest& request, std::string_view key) {
    auto found = lookup(request, key);
    if (!found) return std::unexpected(found.error());
    // Only an absent key is missing. A null that is present goes on to convert, which refuses it
    // by type, except for Json.
    if (!*found)
        return arg_error(request, key, "command " + request.command + " missing required key " + std::string(key));
    return read_value<T>(request, key, **found);
}

template <class T>
base::Result<std::optional<T>> command_arg_optional(const InvokeRequest& request, std::string_view key) {
    auto found = lookup(request, key);
    if (!found) return std::unexpected(found.error());
    // Null means the same as absent, even for Json. A value of the wrong type is still an error,
    // not an empty optional.
    if (!*found || (*found)->is_null()) return std::optional<T>();
    auto value = read_value<T>(request, key, **found);
    if (!value) return std::unexpected(value.error());
    return std::optional<T>(std::move(*value));
}

// NOLINTBEGIN(bugprone-macro-parentheses): T is a type
#define FW_COMMAND_ARG(T)                                                            \
    template base::Result<T> command_arg<T>(const InvokeRequest&, std::string_view); \
    template base::Result<std::optional<T>> command_arg_optional<T>(const InvokeRequest&, std::string_view);
// NOLINTEND(bugprone-macro-parentheses)
FW_COMMAND_ARG(std::string)
FW_COMMAND_ARG(std::string_view)
FW_COMMAND_ARG(double)
FW_COMMAND_ARG(float)
FW_COMMAND_ARG(uint64_t)
FW_COMMAND_ARG(int64_t)
FW_COMMAND_ARG(bool)
FW_COMMAND_ARG(Json)
#undef FW_COMMAND_ARG

void spawn_command(InvokeRequest request, std::function<void(InvokeRequest&)> body) {
    // Taken before the request is moved into the task, since it is needed afterwards to choose
    // where the task runs.
    const auto core = request.app.core();
    // Mutable because body receives the task's own request by non-const reference.
    auto task = [request = std::move(request), body = std::move(body)]() mutable {
        try {
            body(request);
        } catch (const std::exception& e) {
            // A body that throws a standard exception still gives the caller an answer, with the
            // exception's text as the error.
            request.respond(base::fail(e.what()));
        }
    };
    if (core)
        core->workers.spawn(std::move(task));
    else
        spawn(std::move(task));
}

}  // namespace fw
