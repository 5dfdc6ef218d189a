// Reading a call's arguments and making its answer.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "framework/ipc.hpp"

namespace kelto {

// Reads arguments in order; the first one that cannot be read decides the answer and later
// ones are not read.
class ArgReader {
public:
    explicit ArgReader(fw::InvokeRequest& request) : request_(request) {}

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

    // Answers the call with the first failure, if there was one; true when it did.
    bool answered_failure() const {
        if (error_) request_.respond(base::fail(*error_));
        return error_.has_value();
    }

private:
    fw::InvokeRequest& request_;
    std::optional<std::string> error_;
};

// null for success, else the failure's text.
inline base::Result<fw::Json> null_or_error(const base::Result<void>& outcome) {
    if (!outcome) return base::fail(outcome.error());
    return fw::Json(nullptr);
}

}  // namespace kelto
