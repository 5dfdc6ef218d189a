#include "end_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "base/fatal.hpp"
#include "shared_signin/lock.hpp"

namespace kelto {

namespace {

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// The handler only passes the signal's number on; the ending runs on a thread of its own, where
// it may take locks and touch files, even while the main thread is held up in a sign-in call.
int g_signal_pipe[2] = {-1, -1};

void pass_on(int sig) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(sig);
    (void)!::write(g_signal_pipe[1], &byte, 1);
    errno = saved;
}

void end_on_signal() {
    unsigned char sig = 0;
    ssize_t n;
    do n = ::read(g_signal_pipe[0], &sig, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1) return;
    shared_signin::release_device_locks_for_exit();
    std::signal(sig, SIG_DFL);
    (void)::raise(sig);
    _exit(128 + sig);
}

}  // namespace

void end_cleanly_on_signals() {
    if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0)
        base::fatal(std::string("unable to create a pipe: ") + std::strerror(errno));
    // A handler must never block: a full pipe already holds a signal to end on.
    (void)::fcntl(g_signal_pipe[1], F_SETFL, O_NONBLOCK);
    try {
        std::thread(end_on_signal).detach();
    } catch (const std::system_error& e) {
        base::fatal(std::string("unable to start the signal thread: ") + e.what());
    }
    for (int sig : ENDING_SIGNALS) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = pass_on;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        (void)::sigaction(sig, &action, nullptr);
    }
}

}  // namespace kelto
