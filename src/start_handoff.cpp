#include "start_handoff.hpp"

#include <system_error>

#include "base/fatal.hpp"
#include "framework/main_thread.hpp"
#include "shared_signin/handoff.hpp"

namespace kelto {

StartHandoff StartHandoff::start(std::string start_address, std::function<void(std::string)> decided) {
    // Only the hand-off runs here; everything with a window waits for the main thread.
    auto run = [start_address = std::move(start_address), decided = std::move(decided)]() mutable {
        std::string address = shared_signin::signin_handoff(start_address);
        (void)fw::send_to_main_thread(
            [decided = std::move(decided), address = std::move(address)]() mutable { decided(std::move(address)); });
    };
    try {
        return StartHandoff(std::make_shared<std::thread>(std::move(run)));
    } catch (const std::system_error& e) {
        base::fatal(std::string("unable to start the sign-in hand-off thread: ") + e.what());
    }
}

void StartHandoff::wait() const {
    if (thread_ && thread_->joinable() && thread_->get_id() != std::this_thread::get_id()) thread_->join();
}

}  // namespace kelto
