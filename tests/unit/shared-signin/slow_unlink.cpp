// Preloaded into lock-race workers: removing a file named "device.lock" first waits
// KT_SLOW_UNLINK_MS, as a loaded machine can make a process wait between two system calls.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void pause_for(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (std::strcmp(slash != nullptr ? slash + 1 : path, "device.lock") != 0) return;
    if (const char* ms = std::getenv("KT_SLOW_UNLINK_MS")) ::usleep(static_cast<useconds_t>(std::atoi(ms)) * 1000);
}

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int unlink(const char* path) noexcept {
    static const auto real = next<int (*)(const char*)>("unlink");
    pause_for(path);
    return real(path);
}

extern "C" int unlinkat(int dir_fd, const char* path, int flags) noexcept {
    static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
    pause_for(path);
    return real(dir_fd, path, flags);
}
