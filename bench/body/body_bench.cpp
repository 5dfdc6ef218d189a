// The bridge's side of a large call, natively: the request body read from its stream, read as
// JSON, and the string argument taken from it; an 8 MiB string and a 1 MiB update chunk (as base64).
#include <benchmark/benchmark.h>

#include <string>

#include <gio/gio.h>

#include "bridge.hpp"
#include "framework/ipc.hpp"

namespace {

std::string body_of(size_t bytes, char fill) { return "{\"data\":\"" + std::string(bytes, fill) + "\"}"; }

void read_call(benchmark::State& state, const std::string& body) {
    std::string read;
    for (auto _ : state) {
        GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), gssize(body.size()), nullptr);
        (void)fw::read_body(stream, 0, read);
        g_object_unref(stream);
        auto payload = fw::parse_payload("application/json", read);
        fw::InvokeRequest request{.command = "cmd",
                                  .payload = std::move(*payload),
                                  .webview_label = {},
                                  .window_label = {},
                                  .origin = {},
                                  .app = fw::App(nullptr),
                                  .responder = {}};
        auto data = fw::command_arg<std::string_view>(request, "data");
        benchmark::DoNotOptimize(data->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
}

void BM_StringArgument8MiB(benchmark::State& state) { read_call(state, body_of(8 << 20, 'x')); }
void BM_UpdateChunkArgument(benchmark::State& state) { read_call(state, body_of(4 * ((1 << 20) + 2) / 3, 'Q')); }

}  // namespace

BENCHMARK(BM_StringArgument8MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateChunkArgument)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
