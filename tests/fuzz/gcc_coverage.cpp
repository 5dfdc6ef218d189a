// Coverage for libFuzzer from code that g++ instruments. g++ offers -fsanitize-coverage=trace-pc
// (a call at every basic block) and trace-cmp; libFuzzer counts blocks only through inline 8-bit
// counters. The build renames the block call to the function below (-Wl,--wrap), which bumps a
// counter picked by the caller's address. The integer compare callbacks go to libFuzzer unchanged.
#include <cstddef>
#include <cstdint>

extern "C" {
// libFuzzer's; absent from programs that link the instrumented libraries without it.
void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* end) __attribute__((weak));
void __sanitizer_cov_pcs_init(const uintptr_t* start, const uintptr_t* end) __attribute__((weak));
}

namespace {

constexpr unsigned BITS = 18;
constexpr size_t COUNTERS = size_t{1} << BITS;

alignas(64) uint8_t counters[COUNTERS];
// libFuzzer's table of {address, flags} per counter; a counter's index stands in for its address.
uintptr_t addresses[COUNTERS * 2];

struct Registration {
    Registration() {
        if (!__sanitizer_cov_8bit_counters_init || !__sanitizer_cov_pcs_init) return;
        for (size_t i = 0; i < COUNTERS; ++i) addresses[2 * i] = i + 1;
        __sanitizer_cov_8bit_counters_init(counters, counters + COUNTERS);
        __sanitizer_cov_pcs_init(addresses, addresses + 2 * COUNTERS);
    }
};
// Before any other static constructor runs instrumented code, and before libFuzzer starts.
__attribute__((init_priority(101))) Registration registration;

}  // namespace

extern "C" __attribute__((no_sanitize_address, no_sanitize_undefined)) void __wrap___sanitizer_cov_trace_pc() {
    const auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    ++counters[(pc ^ (pc >> BITS)) & (COUNTERS - 1)];
}

// g++ also reports floating-point compares, which libFuzzer has no use for.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
