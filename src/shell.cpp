#include "shell.hpp"

#include <pthread.h>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.hpp"
#include "context/app_context.hpp"
#include "dispatcher.hpp"
#include "end_signals.hpp"
#include "framework/app.hpp"
#include "locale.hpp"
#include "setup_hook.hpp"
#include "signin/cli.hpp"
#include "start_choices.hpp"
#include "start_handoff.hpp"

namespace kelto {

namespace {

constexpr size_t CONTEXT_STACK_SIZE = size_t{8} * 1024 * 1024;

struct ContextJob {
    const ShellOptions& options;
    std::optional<fw::AppContext> context;
    std::string error;
};

void* build_context_thread(void* data) {
    pthread_setname_np(pthread_self(), "app-context");
    auto& job = *static_cast<ContextJob*>(data);
    try {
        job.context = build_app_context(embedded_assets(), granted_command_names(), job.options.origins,
                                        job.options.extra_page_script);
    } catch (const std::exception& e) {
        job.error = e.what();
    } catch (...) {
        job.error = "unknown failure";
    }
    return nullptr;
}

// The context is built on a thread of its own with a large stack; start-up waits for it at once.
fw::AppContext build_context(const ShellOptions& options) {
    ContextJob job{options, std::nullopt, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int error = pthread_attr_setstacksize(&attr, CONTEXT_STACK_SIZE);
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attr, build_context_thread, &job);
    pthread_attr_destroy(&attr);
    if (error != 0) base::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    pthread_join(thread, nullptr);
    if (!job.context) base::fatal("unable to build the application context: " + job.error);
    return std::move(*job.context);
}

}  // namespace

void shell_main(int argc, char** argv, const ShellOptions& options) {
    const std::vector<std::string_view> args(argv, argv + argc);
    end_cleanly_on_signals();
    switch (find_signin_action(args)) {
    case SigninAction::State: cli_signin_state();
    case SigninAction::Signout: cli_signout();
    case SigninAction::None: break;
    }

    set_webkit_switches();
    std::string start_address = choose_start_address(args);
    std::string title = window_title_for_locale();

    fw::AppBuilder builder;
    builder.invoke_handler(invoke_handler);
    if (options.worker_threads) builder.worker_threads(*options.worker_threads);
    builder.setup([title = std::move(title), start_address = std::move(start_address), options](fw::App& app) {
        return setup_app(app, title, start_address, options);
    });
    auto app = builder.build(build_context(options));
    if (!app) base::fatal("error while running kelto desktop shell: " + app.error());
    const int code = app->run();
    if (const auto* handoff = app->state<StartHandoff>()) handoff->wait();
    base::end_process(code);
}

}  // namespace kelto
