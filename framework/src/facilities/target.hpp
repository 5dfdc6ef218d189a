// The window a facility query is about: the one named by an optional `label`, else the caller's.
#pragma once
#include "core.hpp"
#include "framework/ipc.hpp"

namespace fw::facilities {

// Main thread only: the entry is built and alive.
base::Result<std::shared_ptr<WindowEntry>> target_window(const InvokeRequest& request);

}  // namespace fw::facilities
