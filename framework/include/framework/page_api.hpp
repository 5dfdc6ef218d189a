// The framework's page-API script (framework/src/page_api.js), a template filled in per run.
#pragma once
#include <string>
#include <string_view>

namespace fw {

// The script as it is, placeholders and all.
std::string_view page_api_script();

// script with its placeholders filled in: the page global's name, the bridge's scheme, the
// invoke key's header and the run's invoke key.
std::string fill_page_api_script(std::string_view script, std::string_view global, std::string_view key);

}  // namespace fw
