// The start-up hand-off on a thread of its own: its lock wait, secret-store look-up and server
// calls block, and the engine, the main window and its web view start meanwhile.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kelto {

class StartHandoff {
public:
    // Runs the hand-off for start_address on a new thread; decided then gets the first address on
    // the main thread, unless the GUI loop has ended first. A thread that cannot be started is fatal.
    static StartHandoff start(std::string start_address, std::function<void(std::string)> decided);

    // Waits for the run to end; for after the GUI loop, so that a run in flight still stores what the
    // server rotated and releases the lock before the process ends.
    void wait() const;

private:
    explicit StartHandoff(std::shared_ptr<std::thread> thread) : thread_(std::move(thread)) {}
    std::shared_ptr<std::thread> thread_;
};

}  // namespace kelto
