// Agent view effects: 10,000 footprints laid by characters walking over a flat map in a
// square of 30 x 30 chunks (cut along the terrain grid, stored in chunk rings), as prints a
// second. Tracked, no anchor.
#include <benchmark/benchmark.h>

#include "base/rtl/prop.h"
#include "base/rtl/rand.h"
#include "benchrecord.h"
#include "engine/agent/agapi.h"
#include "hv/agentview/avfootprint.h"
#include "hv/agentview/avint.h"

namespace {

constexpr int PRINTS = 10000;

const AvGroundPort& FlatGround() {
    static const AvGroundPort s_port = {
        [](float rect[4]) {
            rect[0] = rect[1] = -50000;
            rect[2] = rect[3] = 50000;
        },
        [](const MapPos&, float) { return 0.0f; },
        [](const MapPos&, float, float normal[3]) {
            normal[0] = normal[1] = 0;
            normal[2] = -1;
        },
        [](const MapPos&) { return 4u; },
        [](const float[2], const float[2], TArray<float>*) { return 0u; },
        [] { return 0.0f; },
        [](MapLightRecord*) { return false; },
    };
    return s_port;
}

void BM_FootprintAdd(benchmark::State& state) {
    BenchRecordDevice device;
    AvSetGroundForTest(&FlatGround());
    FootprintInit();
    const float facing[2] = {0.6f, 0.8f};
    float x = 0;
    for (auto _ : state) {
        for (int i = 0; i < PRINTS; ++i) {
            x += 37;
            const float position[3] = {float(int(x) % 90000 - 45000), float(i % 300) * 300 - 45000,
                                       0};
            FootprintAdd({position[0], position[1], 0, 0}, position, facing, 1.5f, uint32_t(i & 3));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * PRINTS); // prints a second
    FootprintShutdown();
    AvSetGroundForTest(nullptr);
}
BENCHMARK(BM_FootprintAdd)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
