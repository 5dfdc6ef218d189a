// The set-up hook: managed state and the main window.
#pragma once
#include <string>

#include "framework/app.hpp"
#include "shell_options.hpp"

namespace kelto {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// Runs once on the main thread when the GUI loop is ready.
base::Result<void> setup_app(fw::App& app, const std::string& title, const std::string& start_address,
                             const ShellOptions& options);

}  // namespace kelto
