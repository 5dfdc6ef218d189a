// What a program that runs the shell fixes before its start-up.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

#include "context/access.hpp"
#include "kelto/build_settings.hpp"

namespace kelto {

// Fixed by the program that runs the shell, before its start-up; the shipped program starts
// with the defaults. Test builds change them for their cases only.
struct ShellOptions {
    std::optional<size_t> worker_threads;  // threads for asynchronous commands; none: one per CPU
    OriginSettings origins;                // the access table's remote origins
    std::string_view update_trusted_key = settings::UPDATE_TRUSTED_KEY;  // installers are verified against it
    bool mock_capture_devices = false;                                   // WebKit's mock camera and microphone
    std::string_view extra_page_script;  // one more page script after the page API, filled in the same way
};

}  // namespace kelto
