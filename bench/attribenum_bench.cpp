// The attributes of every profession (0-12, the unknown ones included) enumerated through the
// constant tables' cursor, against std::equal_range over a sorted std::vector of the same
// (profession, attribute) pairs, summing the attributes on both sides. Ratio = anchor time / ours
// (goal 0.8), in processor time of the calling thread. Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "benchpair.h"

#include "hv/const/constitem.h"

namespace {

// Both sides walk professions 0 to 12 and return one wrapping sum of attribute numbers; the
// anchor's table is filled through the same cursor call that the other side times, so the two sums
// can be compared.
constexpr uint32_t PROFESSIONS = 13;
// One run of a side makes 1000 passes over 13 professions, 13,000 enumerations in all.
constexpr int ROUNDS = 1000;

uint32_t Ours() {
    uint32_t sum = 0;
    for (uint32_t profession = 0; profession < PROFESSIONS; ++profession) {
        // The cursor carries the position from call to call, so each profession needs its own,
        // starting at 0.
        unsigned cursor = 0;
        // CONST_ITEM_PAIRS ends the enumeration and is tested before the addition, so it never
        // enters the sum.
        for (uint32_t attribute;
             (attribute = ConstAttribEnumProfession(profession, &cursor)) != CONST_ITEM_PAIRS;)
            sum += attribute;
    }
    return sum;
}

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

Pairs SamePairs() {
    Pairs pairs;
    for (uint32_t profession = 0; profession < PROFESSIONS; ++profession) {
        unsigned cursor = 0;
        for (uint32_t attribute;
             (attribute = ConstAttribEnumProfession(profession, &cursor)) != CONST_ITEM_PAIRS;)
            pairs.emplace_back(profession, attribute);
    }
    // equal_range needs the pairs ordered by profession; a stable sort also keeps the cursor's
    // order within each one.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return pairs;
}

uint32_t Anchor(const Pairs& pairs) {
    uint32_t sum = 0;
    const auto byKey = [](const std::pair<uint32_t, uint32_t>& a,
                          const std::pair<uint32_t, uint32_t>& b) { return a.first < b.first; };
    for (uint32_t profession = 0; profession < PROFESSIONS; ++profession) {
        // byKey compares professions only, so the 0 in the probe is ignored; a profession without
        // pairs gives an empty range and adds nothing.
        const auto [first, last] =
            std::equal_range(pairs.begin(), pairs.end(), std::make_pair(profession, 0u), byKey);
        for (auto it = first; it != last; ++it)
            sum += it->second;
    }
    return sum;
}

void BM_AttribEnum(benchmark::State& state) {
    // Built before the loop, so filling and sorting the table stays out of the timing.
    const Pairs pairs = SamePairs();
    CBenchPair pair(BENCH_THREAD_CPU);
    uint32_t ours = 0, anchor = 0;
    for (auto _ : state) {
        pair.Run(
            [&] {
                for (int i = 0; i < ROUNDS; ++i) {
                    // The sums run on across iterations and may wrap, which is harmless: unsigned
                    // wrapping is the same on both sides as long as both run equally often.
                    benchmark::DoNotOptimize(ours += Ours());
                    benchmark::ClobberMemory();
                }
            },
            [&] {
                for (int i = 0; i < ROUNDS; ++i) {
                    benchmark::DoNotOptimize(anchor += Anchor(pairs));
                    benchmark::ClobberMemory();
                }
            });
    }
    if (ours != anchor)
        state.SkipWithError("the two sides enumerated different attributes");
    state.counters["pairs"] = double(pairs.size());
    pair.Report(state, 0, "equal_range");
}
BENCHMARK(BM_AttribEnum)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
