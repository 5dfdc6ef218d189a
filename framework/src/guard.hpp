// Keeps exceptions from crossing into C callers and background loops.
#pragma once
#include <cstdio>
#include <exception>

namespace fw {

// Runs fn; an escaping exception is reported on stderr as "<what> failed: ..." and goes no further.
template <class F>
void run_guarded(const char* what, F&& fn) noexcept {
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s failed: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s failed\n", what);
    }
}

}  // namespace fw
