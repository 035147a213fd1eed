// The explored-area fog's satellite alpha for the whole of world 0 (1024 x 2048 texels as DXT3
// blocks, one per explored block) against a plain loop that packs the same 4-bit alphas from
// corner fractions computed beforehand: what the fog's neighbourhood masks cost on top of
// the packing itself.
#include "benchpair.h"
#include "hv/ui/game/map/gmmapviewint.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t TEXELS_X = 1024, TEXELS_Y = 2048;
constexpr uint32_t BLOCKS_X = TEXELS_X / 4, BLOCKS_Y = TEXELS_Y / 4;
constexpr float WEIGHTS[4] = {0, 0.25f, 0.5f, 0.75f};

// Explored land in blobs, as a character's travels leave it.
std::vector<uint32_t> ExploredGrid() {
    std::vector<uint32_t> words(BLOCKS_X * BLOCKS_Y / 32);
    uint32_t seed = 0x9E3779B9;
    for (uint32_t y = 0; y < BLOCKS_Y; ++y)
        for (uint32_t x = 0; x < BLOCKS_X; ++x) {
            seed = seed * 1664525 + 1013904223;
            const bool land = ((x / 8 + y / 8) % 3 == 0) || (seed >> 28) == 0;
            if (land)
                words[(x + y * BLOCKS_X) / 32] |= 1u << ((x + y * BLOCKS_X) % 32);
        }
    return words;
}

void PackFromCorners(const std::vector<MapViewCorners>& corners, uint8_t* blocks) {
    for (size_t b = 0; b < corners.size(); ++b) {
        const MapViewCorners& c = corners[b];
        uint64_t half = 0;
        for (uint32_t row = 0; row < 4; ++row) {
            const float w = WEIGHTS[row];
            const float left = c.topLeft * (1 - w) + c.bottomLeft * w;
            const float right = c.topRight * (1 - w) + c.bottomRight * w;
            for (uint32_t column = 0; column < 4; ++column) {
                const float value = (left + (right - left) * WEIGHTS[column]) * 15.0f;
                half |= (uint64_t(std::floor(value)) & 0xF) << (4 * (row * 4 + column));
            }
        }
        uint8_t* block = blocks + b * MAP_VIEW_DXT_BYTES;
        for (unsigned k = 0; k < 8; ++k)
            block[k] = uint8_t(half >> (8 * k));
        std::memset(block + 8, 0, 8);
    }
}

void BM_SatelliteAlpha_vs_plain(benchmark::State& state) {
    const std::vector<uint32_t> words = ExploredGrid();
    const MapViewExplored grid = {words.data(), words.size(), BLOCKS_X, BLOCKS_Y};
    std::vector<MapViewCorners> corners;
    corners.reserve(size_t(BLOCKS_X) * BLOCKS_Y);
    for (uint32_t y = 0; y < BLOCKS_Y; ++y)
        for (uint32_t x = 0; x < BLOCKS_X; ++x)
            corners.push_back(
                MapViewCornerFractions(MapViewExploredMask(grid, int32_t(x), int32_t(y))));
    const size_t bytes = size_t(BLOCKS_X) * BLOCKS_Y * MAP_VIEW_DXT_BYTES;
    std::vector<uint8_t> fog(bytes), plain(bytes);
    MapViewFillAlphaBlocks(grid, 0, 0, TEXELS_X, TEXELS_Y, fog.data());
    PackFromCorners(corners, plain.data());
    if (fog != plain) {
        state.SkipWithError("the fog and the plain loop disagree");
        return;
    }
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(
            [&] {
                MapViewFillAlphaBlocks(grid, 0, 0, TEXELS_X, TEXELS_Y, fog.data());
                benchmark::DoNotOptimize(fog.data());
            },
            [&] {
                PackFromCorners(corners, plain.data());
                benchmark::DoNotOptimize(plain.data());
            });
    pair.Report(state, double(bytes), "plain");
}

} // namespace

BENCHMARK(BM_SatelliteAlpha_vs_plain)->Unit(benchmark::kMillisecond);
