// Connection mix paths of the sound library beside std::memcpy moving the same bytes
// (the input read, the output read and written), reported as the counter
// "cached_copy_share": the time memcpy needs over the time the mix takes. The working sets
// (0.75 to 5.25 MB) sit in the processor's caches, so this is a share of a cached copy's
// speed, not of memory bandwidth.
#include "external/smx/src/smx_dspconnection.h"
#include "external/smx/src/smx_system.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

using namespace Smx;

namespace {

constexpr uint32_t MIX_FRAMES = 1 << 16;

// Seconds one memcpy of the given bytes takes, the best of several runs.
double MemcpySeconds(size_t bytes) {
    std::vector<char> from(bytes, 1), to(bytes);
    double best = 1e9;
    for (int run = 0; run < 20; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = seconds < best ? seconds : best;
    }
    return best;
}

void BM_ConnectionMix(benchmark::State& state) {
    const int outputs = int(state.range(0)), inputs = int(state.range(1));
    SystemI system;
    DSPConnectionPool pool;
    pool.init(&system, 1, outputs, inputs);
    DSPConnection* connection = nullptr;
    pool.alloc(&connection, false);
    std::vector<float> levels(size_t(outputs) * inputs);
    for (int r = 0; r < outputs; ++r)
        for (int k = 0; k < inputs; ++k)
            levels[size_t(r) * inputs + k] = inputs == 1 ? 0.7f : (r == k ? 1.0f : 0.0f);
    connection->setLevels(levels.data(), inputs);
    connection->endRamp();
    std::vector<float> in(size_t(MIX_FRAMES) * inputs, 0.25f), out(size_t(MIX_FRAMES) * outputs);
    for (auto _ : state) {
        connection->mix(out.data(), in.data(), outputs, inputs, MIX_FRAMES);
        benchmark::DoNotOptimize(out.data());
    }
    const size_t bytes = size_t(MIX_FRAMES) * sizeof(float) * size_t(inputs + 2 * outputs);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    // As a rate: the time memcpy needs for the same bytes over the time the mix took.
    state.counters["cached_copy_share"] = benchmark::Counter(
        double(state.iterations()) * MemcpySeconds(bytes), benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state) {
    const int outputs = int(state.range(0)), inputs = int(state.range(1));
    const size_t bytes = size_t(MIX_FRAMES) * sizeof(float) * size_t(inputs + 2 * outputs);
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

} // namespace

BENCHMARK(BM_ConnectionMix)->Args({2, 1})->Args({2, 2})->Args({6, 6})->Args({8, 8});
BENCHMARK(BM_Memcpy)->Args({2, 1})->Args({2, 2})->Args({6, 6})->Args({8, 8});
