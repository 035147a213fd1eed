// The score history graph's ribbons: 8 teams of 10,000 slices at a frame width of 1,024, the
// joined and bevelled ribbon of every team against a plain loop writing an unjoined ribbon
// (two vertices per visible sample) over the same samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "benchpair.h"
#include "hv/ui/game/score/scoregeom.h"

namespace {

constexpr uint32_t TEAMS = 8;
constexpr uint32_t SLICES = 10000;
constexpr float WIDTH = 1024;
constexpr float HEIGHT = 256;

std::vector<std::vector<uint32_t>> Series() {
    std::vector<std::vector<uint32_t>> teams(TEAMS, std::vector<uint32_t>(SLICES));
    uint32_t seed = 12345;
    for (auto& values : teams) {
        uint32_t value = 128;
        for (uint32_t& v : values) {
            seed = seed * 1103515245 + 12345;
            const int step = int((seed >> 16) % 9) - 4; // rises, falls and flats
            value = uint32_t(std::clamp(int(value) + step, 0, 255));
            v = value;
        }
    }
    return teams;
}

// Two vertices per visible sample, no joints: the least a ribbon can write.
void PlainRibbon(const std::vector<uint32_t>& values, uint32_t first,
                 std::vector<ScoreVertex>* out) {
    out->clear();
    const uint32_t end = std::min<uint32_t>(uint32_t(values.size()), first + uint32_t(WIDTH));
    for (uint32_t j = first; j < end; ++j) {
        const float x = float(j - first) * SCORE_GRAPH_STEP;
        const float y = ScoreSampleY(values[j], HEIGHT);
        out->push_back({x, y + SCORE_GRAPH_HALF_WIDTH, 0, 0, 0});
        out->push_back({x, y - SCORE_GRAPH_HALF_WIDTH, 0, 0, 0});
    }
}

void BM_ScoreSeriesGeometry(benchmark::State& state) {
    const auto teams = Series();
    std::vector<ScoreVertex> vertices, plain;
    std::vector<uint16_t> indices;
    vertices.reserve(4096);
    plain.reserve(4096);
    indices.reserve(16384);
    CBenchPair pair(BENCH_THREAD_CPU);
    uint32_t scroll = 0;
    for (auto _ : state) {
        scroll = (scroll + 2) % (2 * (SLICES - uint32_t(WIDTH)));
        pair.Run(
            [&] {
                for (const auto& values : teams)
                    ScoreSeriesBuild(values, scroll, WIDTH, HEIGHT, &vertices, &indices);
                benchmark::DoNotOptimize(vertices.data());
            },
            [&] {
                for (const auto& values : teams)
                    PlainRibbon(values, scroll / 2, &plain);
                benchmark::DoNotOptimize(plain.data());
            });
    }
    pair.Report(state, 0, "plain_ribbon");
}
BENCHMARK(BM_ScoreSeriesGeometry)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
