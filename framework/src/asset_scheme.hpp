// The asset scheme: the packaged files, served to the application's own pages.
#pragma once
#include <memory>

#include "core.hpp"

namespace fw {

void serve_asset(const std::shared_ptr<AppCore>& core, WebKitURISchemeRequest* request);

}  // namespace fw
