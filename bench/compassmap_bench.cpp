// The compass minimap's strip refill after a 32-cell move (DXT1 blocks copied from the chunk
// images into the wrap-around window) against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchpair.h"
#include "hv/ui/game/compass/compassmap.h"

namespace {

constexpr int32_t MAP_CELLS = 2048;

CompassDxt Chunk(uint32_t seed) {
    CompassDxt image;
    image.width = image.height = COMPASS_MAP_CHUNK;
    image.blocks.resize(size_t(COMPASS_MAP_CHUNK / 4) * (COMPASS_MAP_CHUNK / 4) * 8);
    for (size_t i = 0; i < image.blocks.size(); ++i)
        image.blocks[i] = uint8_t(i * 31 + seed);
    return image;
}

CompassMapSource Source() {
    CompassMapSource source;
    source.mapWidth = source.mapHeight = MAP_CELLS;
    source.mapRect[2] = source.mapRect[3] = float(MAP_CELLS) * 96;
    source.placed = true;
    source.originX = 300;
    source.originY = 200;
    source.chunk = [](uint32_t x, uint32_t y, CompassDxt* image) {
        *image = Chunk(x * 7 + y);
        return true;
    };
    source.fallback.width = source.fallback.height = 4;
    source.fallback.blocks.assign(8, 0xFF);
    return source;
}

// East and back west by 32 cells: each update refills one strip of the window.
void BM_CompassMapStrip_vs_memcpy(benchmark::State& state) {
    CompassMapWindow window(Source());
    const float y = float(MAP_CELLS) * 96 / 2;
    const CompassVec west = {1000 * 96, y}, east = {1032 * 96, y};
    window.Update(west);
    const CompassCells w = window.Window();
    const size_t stripBytes = size_t(COMPASS_MAP_STEP / 4) * size_t((w.y1 - w.y0) / 4) * 8;
    std::vector<uint8_t> from(stripBytes, 1), to(stripBytes);
    // 128 moves a run, so the clock's own cost weighs little on either side; the calling
    // thread's processor time, so a busy machine's preemptions count on neither.
    constexpr int MOVES = 128;
    bool atEast = false;
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state) {
        pair.Run(
            [&] {
                for (int i = 0; i < MOVES; ++i) {
                    atEast = !atEast;
                    if (!window.Update(atEast ? east : west))
                        state.SkipWithError("the move changed no window");
                }
                benchmark::DoNotOptimize(window.Texels().data());
            },
            [&] {
                for (int i = 0; i < MOVES; ++i) {
                    std::memcpy(to.data(), from.data(), stripBytes);
                    benchmark::DoNotOptimize(to.data());
                    benchmark::ClobberMemory();
                }
            });
    }
    pair.Report(state, double(stripBytes) * MOVES, "memcpy");
    state.counters["chunk_loads"] = double(window.ChunkLoads()); // all before the timed moves
}

} // namespace

BENCHMARK(BM_CompassMapStrip_vs_memcpy)->Unit(benchmark::kMicrosecond);
