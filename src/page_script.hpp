// The one script that every shell window runs at the start of each page load in its main frame.
#pragma once
#include <string>
#include <string_view>

namespace kelto {

// The desktop bridge followed by the scope guard; compiled into the program.
std::string_view page_script_text();

// value as an ECMAScript string literal in double quotes.
std::string js_string_literal(std::string_view value);

// The main window's script: the panel address and boot language globals, then the bridge.
std::string boot_script(std::string_view start_address, std::string_view boot_language);

// The script of further windows: the panel address global, then the bridge.
std::string open_window_script(std::string_view start_address);

}  // namespace kelto
