// Small helpers for command answers.
#pragma once
#include "framework/ipc.hpp"

namespace kelto {

// null for success, else the failure's text.
inline fw::Result<fw::Json> null_or_error(const fw::Result<void>& outcome) {
    if (!outcome) return fw::fail(outcome.error());
    return fw::Json(nullptr);
}

}  // namespace kelto
