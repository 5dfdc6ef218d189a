// check_call for typical calls from the main window on the start page.
#include <benchmark/benchmark.h>

#include "context/access.hpp"
#include "dispatcher.hpp"
#include "kelto/build_settings.hpp"

namespace {

// The table is built on the first call, which falls inside the timed loop of whichever benchmark
// runs first; later calls only return the reference.
const fw::acl::AccessAuthority& authority() {
    static const fw::acl::AccessAuthority a = kelto::build_access_authority(kelto::granted_command_names());
    return a;
}

// The call site is made before the loop starts, so its construction is not timed.
void run(benchmark::State& state, fw::acl::CallSite call) {
    for (auto _ : state) benchmark::DoNotOptimize(fw::acl::check_call(authority(), call));
}

void AdmittedOwnCommand(benchmark::State& state) {
    run(state, {"kelto_window_ctl", "main", "main", false, kelto::settings::SERVICE_ORIGIN});
}
void AdmittedFacilityCommand(benchmark::State& state) {
    run(state, {"plugin:event|listen", "main", "main", false, kelto::settings::SERVICE_ORIGIN});
}
// Differs from AdmittedOwnCommand in the origin alone, so the two times can be set side by side.
void RefusedForeignOrigin(benchmark::State& state) {
    run(state, {"kelto_window_ctl", "main", "main", false, "https://evil.test"});
}
// Window and origin are those of the admitted calls; only the command differs.
void RefusedUnknownKey(benchmark::State& state) {
    run(state, {"plugin:window|set_size", "main", "main", false, kelto::settings::SERVICE_ORIGIN});
}

}  // namespace

BENCHMARK(AdmittedOwnCommand);
BENCHMARK(AdmittedFacilityCommand);
BENCHMARK(RefusedForeignOrigin);
BENCHMARK(RefusedUnknownKey);
BENCHMARK_MAIN();
