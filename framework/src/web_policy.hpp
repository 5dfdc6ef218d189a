// The web content policy: what a browser's interface would decide for the page about the
// engine's files on disk and about downloads.
#pragma once
#include <memory>

#include "core.hpp"

namespace fw {

// A web context whose data and cache directories (the program's name under the user's data
// and cache directories) exist with mode 0700 before the engine writes into them.
GObjectPtr<WebKitWebContext> new_web_context(const AppConfig& config);

// Every download that the context starts goes through the download rules: the page that asks
// and every address the bytes come from must be admitted by the access table; the engine writes
// into a private directory of ours, and the finished file goes into the user's download folder
// under a safe name of its own, touching no file that is there.
void apply_download_policy(const std::shared_ptr<AppCore>& core);

// A response that would become a download in this view is refused before it starts when the
// download rules would refuse it.
void apply_response_policy(const std::shared_ptr<AppCore>& core, WebKitWebView* view);

}  // namespace fw
