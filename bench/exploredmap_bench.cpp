// The explored map of a 4096 x 4096-block map decoded from its band records, against the
// same runs set bit by bit into a std::vector<bool> of the same size.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "benchpair.h"
#include "hv/char/cli/charcliquest.h"

namespace {

constexpr uint32_t BLOCKS = 4096;
constexpr uint32_t BAND_ROWS = 16; // rows per band record

struct Run {
    uint64_t start, length;
};

// Band records of random runs (a few blocks to a few hundred) and the runs they set, with
// every band's first bit as its own.
struct Map {
    std::vector<uint8_t> bytes;
    std::vector<Run> setRuns;
};

const Map& TheMap() {
    static const Map map = [] {
        Map made;
        std::mt19937 random(77);
        const uint64_t bandBits = uint64_t(BAND_ROWS) * BLOCKS;
        for (uint32_t band = 0; band < BLOCKS / BAND_ROWS; ++band) {
            std::vector<uint8_t> record;
            uint64_t at = 0;
            bool set = false, first = true;
            while (at < bandBits) {
                uint64_t run = 1 + random() % 600;
                run = std::min(run, bandBits - at);
                if (set)
                    made.setRuns.push_back({band * bandBits + at, run});
                uint64_t stored = first ? run : run - 1;
                first = false;
                while (stored >= 255) {
                    record.push_back(255);
                    stored -= 255;
                }
                record.push_back(uint8_t(stored));
                at += run;
                set = !set;
            }
            made.bytes.push_back(uint8_t(record.size()));
            made.bytes.push_back(uint8_t(record.size() >> 8));
            made.bytes.insert(made.bytes.end(), record.begin(), record.end());
        }
        while (made.bytes.size() % 4)
            made.bytes.push_back(0);
        return made;
    }();
    return map;
}

void BM_ExploredMap(benchmark::State& state) {
    const Map& map = TheMap();
    std::vector<uint32_t> words(map.bytes.size() / 4);
    for (size_t i = 0; i < map.bytes.size(); ++i)
        words[i / 4] |= uint32_t(map.bytes[i]) << (8 * (i % 4));
    CBenchPair pair(BENCH_THREAD_CPU);
    size_t checksum = 0;
    for (auto _ : state) {
        pair.Run(
            [&] {
                CharCliAccumMapInit(BLOCKS, BLOCKS, uint32_t(map.bytes.size()));
                CharCliAccumMapData(uint32_t(words.size()), words.data());
                checksum += CharCliGetMapBits()[1234];
            },
            [&] {
                std::vector<bool> bits(size_t(BLOCKS) * BLOCKS);
                for (const Run& run : map.setRuns) {
                    for (uint64_t i = run.start; i < run.start + run.length; ++i)
                        bits[i] = true;
                }
                checksum += bits[1234 * 32];
            });
    }
    benchmark::DoNotOptimize(checksum);
    pair.Report(state, 0, "vector_bool");
    state.counters["blocks_per_s"] =
        double(BLOCKS) * BLOCKS * double(state.iterations()) / pair.ProjectSeconds();
}
BENCHMARK(BM_ExploredMap)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
