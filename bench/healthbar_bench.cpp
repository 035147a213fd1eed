// Character health bars: 500 bars rewritten on every change (their sixteen vertices written
// for a new fill into their dynamic vertex sets, as a character's draw writes them), against
// locking and unlocking the same sets with vertices prepared once (goal: ratio 0.8 or more).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchpair.h"
#include "benchrecord.h"
#include "engine/gr/grdynaset.h"
#include "hv/agentview/avkinds.h"

namespace {

constexpr unsigned BARS = 500;
constexpr uint32_t BAR_FORMAT = 0x301;

void BM_HealthBars(benchmark::State& state) {
    BenchRecordDevice device;
    std::vector<HandleRec*> sets;
    for (unsigned i = 0; i < BARS; ++i) {
        sets.push_back(GrDynasetCreate(BAR_FORMAT, 0));
        HealthBarWrite(sets.back(), 1, i & 1, true);
    }
    HealthBarVertex prepared[HEALTH_BAR_VERTICES];
    HealthBarBuild(0.5f, 0, prepared);
    const float lo[3] = {0, -13.5f, -1.5f}, hi[3] = {0, 13.5f, 1.5f};
    float fill = 1.0f;
    CBenchPair pair;
    for (auto _ : state) {
        fill = fill > 0.01f ? fill - 0.007f : 1.0f;
        pair.Run(
            [&] {
                for (unsigned i = 0; i < BARS; ++i)
                    HealthBarWrite(sets[i], fill, i & 1, false);
            },
            [&] {
                for (unsigned i = 0; i < BARS; ++i) {
                    std::memcpy(GrDynasetLockVertices(sets[i], HEALTH_BAR_VERTICES), prepared,
                                sizeof(prepared));
                    GrDynasetUnlockVertices(sets[i], lo, hi);
                }
            });
    }
    pair.Report(state, 0, "lock and unlock");
    for (HandleRec* set : sets)
        HandleClose(set);
}
BENCHMARK(BM_HealthBars)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
