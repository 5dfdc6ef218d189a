// The event bus's page listeners, by window label.
#pragma once
#include <cstdint>
#include <string>

#include "core.hpp"

namespace fw {

uint64_t add_page_listener(AppCore& core, const std::string& label, std::string event);
bool remove_page_listener(AppCore& core, const std::string& label, uint64_t id);
void clear_page_listeners(AppCore& core, const std::string& label);

}  // namespace fw
