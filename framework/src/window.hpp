// Building windows, for the application's window table.
#pragma once
#include <memory>
#include <string>

#include "core.hpp"

namespace fw {

// A window's first address as its options name it: a Remote one must parse.
base::Result<void> check_window_address(WindowOptions::Source source, const std::string& url);

// Main thread: builds the window and its web view into a reserved table entry.
base::Result<void> build_window(const std::shared_ptr<AppCore>& core, const std::shared_ptr<WindowEntry>& entry,
                                const WindowOptions& options);

// Main thread: the label of the window holding view, none for a foreign web view.
const char* window_label_of(WebKitWebView* view);

}  // namespace fw
