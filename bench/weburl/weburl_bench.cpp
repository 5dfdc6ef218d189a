// URLs per second over the inputs of the URL conformance data (items_per_second).
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "weburl/url.hpp"

namespace {

struct Case {
    std::string input;
    std::optional<weburl::Url> base;
};

// The file is read once and the cases are then shared by the benchmarks. A file that cannot be
// opened gives an empty list, which run reports as a skip.
const std::vector<Case>& corpus() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        std::ifstream file(WPT_URL_DATA);
        if (!file) return out;
        for (const auto& test : nlohmann::json::parse(file)) {
            // The array also holds plain strings, which are remarks between the tests.
            if (!test.is_object()) continue;
            // Inputs that are meant to fail are kept, so the time includes rejected URLs.
            Case c{test["input"].get<std::string>(), std::nullopt};
            if (test["base"].is_string()) {
                c.base = weburl::url_parse(test["base"].get<std::string>());
                // A case whose base does not parse is left out, while one with a null base is kept
                // and parsed on its own.
                if (!c.base) continue;
            }
            out.push_back(std::move(c));
        }
        return out;
    }();
    return cases;
}

// The choice is made at compile time, so the parse-only run carries no test for it in the loop.
template <bool Serialise>
void run(benchmark::State& state) {
    const auto& cases = corpus();
    if (cases.empty()) {
        state.SkipWithError("conformance data " WPT_URL_DATA " is missing");
        return;
    }
    for (auto _ : state) {
        for (const Case& c : cases) {
            auto url = weburl::url_parse(c.input, c.base ? &*c.base : nullptr);
            if constexpr (Serialise) {
                if (url) benchmark::DoNotOptimize(url->href());
            }
            benchmark::DoNotOptimize(url);
        }
    }
    // Each case counts as one item whether or not it parsed.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cases.size()));
}

void BM_ParseCorpus(benchmark::State& state) { run<false>(state); }
void BM_ParseAndSerialiseCorpus(benchmark::State& state) { run<true>(state); }

// The shape of address the shell parses most: an https start address with a query.
void BM_ParseStartAddress(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(weburl::url_parse("https://app.kelto.tv/app/lumo?standalone=1&sv=1.0.0.13"));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ParseCorpus);
BENCHMARK(BM_ParseAndSerialiseCorpus);
BENCHMARK(BM_ParseStartAddress);

}  // namespace

BENCHMARK_MAIN();
