#include "process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include "base/fd.hpp"

extern char** environ;

namespace kelto {

namespace {

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int prepare(const SpawnOptions& options) {
        const std::pair<Stdio, int> streams[] = {
            {options.in, STDIN_FILENO}, {options.out, STDOUT_FILENO}, {options.err, STDERR_FILENO}};
        for (const auto& [mode, fd] : streams) {
            if (mode != Stdio::Null) continue;
            const int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
            if (int e = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0)) return e;
        }
        // The child starts with no blocked signals and SIGPIPE at its default, whatever this
        // process (or its toolkit) chose for itself.
        sigset_t none, pipe;
        sigemptyset(&none);
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        if (int e = posix_spawnattr_setsigmask(&attr_, &none)) return e;
        if (int e = posix_spawnattr_setsigdefault(&attr_, &pipe)) return e;
        return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attr() const { return &attr_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

base::Result<pid_t> start(const std::string& program, const std::vector<std::string>& args,
                          const SpawnOptions& options) {
    SpawnSetup setup;
    if (int e = setup.prepare(options)) return base::fail(base::error_text(e));
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (int e = posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(), environ))
        return base::fail(base::error_text(e));
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

base::Result<void> process_spawn(const std::string& program, const std::vector<std::string>& args,
                                 SpawnOptions options) {
    const auto pid = start(program, args, options);
    if (!pid) return base::fail(pid.error());
    // Only this child is reaped, so other code's waits on its own children are not disturbed.
    try {
        std::thread([child = *pid] { wait_for(child); }).detach();
    } catch (const std::system_error&) {
        // No thread to reap it: the child stays a zombie until this process ends.
    }
    return {};
}

base::Result<bool> process_status(const std::string& program, const std::vector<std::string>& args,
                                  SpawnOptions options) {
    const auto pid = start(program, args, options);
    if (!pid) return base::fail(pid.error());
    const int status = wait_for(*pid);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kelto
