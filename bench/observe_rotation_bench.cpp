// The auto-observe rotation over 10,000 game keys: a refresh (which shuffles the new keys into
// the pending set), then picks until every key was observed and the history was walked back
// once, against std::shuffle of the same keys with the same generator and one linear walk.
#include "benchpair.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/rand.h"
#include "hv/ui/game/observe/obapi.h"

namespace {

constexpr uint32_t KEYS = 10000;

// The context generator as the standard library's uniform random bit generator.
struct ContextRandom {
    using result_type = uint32_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xFFFFFFFF; }
    result_type operator()() { return RandomGetU32(); }
};

void Rotation(benchmark::State& state) {
    // A context of its own, as the game thread has: its generator is the one both sides use.
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    std::vector<uint32_t> keys(KEYS);
    for (uint32_t i = 0; i < KEYS; ++i)
        keys[i] = i + 1;
    const std::vector<uint32_t> collapsed;
    CBenchPair pair(BENCH_THREAD_CPU);
    uint64_t sink = 0;
    for (auto _ : state) {
        pair.Run(
            [&] {
                ObRotationResetForTest();
                ObRotationRefresh(collapsed, &keys);
                for (uint32_t i = 0; i < 2 * KEYS; ++i)
                    sink += ObRotationPick();
            },
            [&] {
                std::vector<uint32_t> order = keys;
                std::shuffle(order.begin(), order.end(), ContextRandom());
                for (uint32_t key : order)
                    sink += key;
            });
    }
    benchmark::DoNotOptimize(sink);
    pair.Report(state, 0, "std_shuffle");
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
BENCHMARK(Rotation)->Unit(benchmark::kMillisecond);

} // namespace
