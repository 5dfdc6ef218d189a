// Reading a call's arguments and making its answer.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "framework/ipc.hpp"

namespace kelto {

// Reads arguments in order; the first one that cannot be read is the failure, and later ones
// are not read.
class ArgReader {
public:
    explicit ArgReader(const fw::InvokeRequest& request) : request_(request) {}

    template <class T>
    T required(std::string_view key) {
        if (error_) return T{};
        auto value = fw::command_arg<T>(request_, key);
        if (!value) {
            error_ = std::move(value.error());
            return T{};
        }
        return std::move(*value);
    }

    template <class T>
    std::optional<T> optional(std::string_view key) {
        if (error_) return std::nullopt;
        auto value = fw::command_arg_optional<T>(request_, key);
        if (!value) {
            error_ = std::move(value.error());
            return std::nullopt;
        }
        return std::move(*value);
    }

    // args when every read went through, else the first failure's text.
    template <class Args>
    base::Result<Args> result(Args args) && {
        if (error_) return base::fail(std::move(*error_));
        return args;
    }

private:
    const fw::InvokeRequest& request_;
    std::optional<std::string> error_;
};

// The arguments of a command that reads none from the call.
struct NoArgs {};
inline base::Result<NoArgs> parse_no_args(const fw::InvokeRequest&) { return NoArgs{}; }

// null for success, else the failure's text.
inline base::Result<fw::Json> null_or_error(const base::Result<void>& outcome) {
    if (!outcome) return base::fail(outcome.error());
    return fw::Json(nullptr);
}

}  // namespace kelto
