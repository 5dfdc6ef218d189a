// kelto_open_app_window: another process of this program on a panel address.
#pragma once
#include <string>

#include "framework/ipc.hpp"

namespace kelto {

// The path of the running program.
base::Result<std::string> current_exe();

void kelto_open_app_window(fw::InvokeRequest& request);

}  // namespace kelto
