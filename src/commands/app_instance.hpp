// kelto_open_app_window: another process of this program on a panel address.
#pragma once
#include <string>

#include "framework/ipc.hpp"

namespace kelto {

// The path of the running program.
base::Result<std::string> current_exe();

struct OpenAppWindowArgs {
    std::string url;
};
base::Result<OpenAppWindowArgs> parse_open_app_window(const fw::InvokeRequest& request);

void kelto_open_app_window(fw::InvokeRequest& request, const OpenAppWindowArgs& args);

}  // namespace kelto
