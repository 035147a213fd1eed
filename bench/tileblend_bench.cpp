// Tile blending and light-map encoding. The blend composes a level-0 chunk's four blended
// levels from three DXT3 tile layers on compressed blocks; the anchor decodes the same three
// layers to RGBA with libsquish, blends them in float and encodes DXT1 with libsquish's range
// fit. The light map encodes a 256 x 256 chunk's light values to DXT5 (darkness in alpha);
// the anchor is libsquish's DXT5 on the same values. RMSE is of each blended texture against
// the float blend, 8-bit units; the tiles are noise, the hardest case for both encoders.
// Ratios depend on the build (Release here).
#include "benchpair.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgapi.h"
#include "engine/map/terrain/trnblend.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlight.h"

#include <squish.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr uint32_t TILES = 3;

// A terrain whose three tiles carry speckled colour and soft alpha in every sub-square, and
// whose samples draw their tile at random: most cells carry two or three layers.
struct Scene {
    TerrainObject* terrain;
    TerrainTask task;
    Scene() {
        ImgStartup();
        const float rect[4] = {0, 0, 6144, 6144};
        terrain = TerrainCreate(rect, 0);
        const uint8_t types[TILES] = {0, 1, 2};
        TerrainMapSetTileTypes(&terrain->mapMgr, TILES, types);
        TerrainTexSetTiles(terrain, nullptr);
        std::mt19937 random(7);
        for (uint32_t t = 0; t < TILES; ++t) {
            uint8_t** lo = terrain->texturing.tiles.tiles[t]->loRes;
            for (uint32_t level = 0; level < TILE_LEVELS; ++level)
                for (uint32_t b = 0; b < 16u * (8 >> level) * (8 >> level); ++b) {
                    uint8_t* block = lo[level] + b * 16;
                    for (int i = 0; i < 16; ++i)
                        block[i] = uint8_t(random());
                    if (t == 0)
                        std::fill(block, block + 8, uint8_t(0xFF));
                }
        }
        for (uint32_t y = 0; y <= 64; ++y)
            for (uint32_t x = 0; x <= 64; ++x)
                terrain->mapMgr.tileMap.Cell(x, y) = uint8_t(random() % TILES);
        TerrainChunk* chunk = terrain->chunkMgr.GetOrCreate(0, 0, terrain->rect);
        chunk->textureBand = 0;
    }
    // Every blended level of chunk (0, 0); the buffer stays for inspection.
    void Blend() {
        TerrainTexDropBuffers(terrain);
        task = TerrainTask();
        task.phase = 3;
        uint64_t budget = ~0ull >> 1;
        while (task.phase == 3)
            TerrainTexBlendStep(terrain, &task, &budget);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The float blend before encoding, 8-bit RGBA per texel of every blended level, block by block.
std::vector<std::vector<uint8_t>> s_reference(TILE_LEVELS);

// The anchor: every cell's layers decoded to RGBA, blended in float, encoded by libsquish.
void AnchorBlend(Scene& scene, std::vector<std::vector<uint8_t>>* levels) {
    TerrainObject* terrain = scene.terrain;
    TerrainTexReseed(terrain, 0, 0);
    levels->resize(TILE_LEVELS);
    for (uint32_t b = 0; b < TILE_LEVELS; ++b) {
        uint32_t h = 8 >> b, pitch = 32 * h;
        std::vector<uint8_t>& out = (*levels)[b];
        out.resize(size_t(pitch) * pitch * 8);
        s_reference[b].resize(size_t(pitch) * pitch * 64);
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                uint8_t tiles[4], types[4];
                TrnCellTiles(terrain, x, y, tiles, types);
                TrnCellLayer layers[3];
                uint32_t count = TrnCellLayers(tiles, types, TrnCornerOrder(types),
                                               TrnCellVariant(terrain, x, y), layers);
                for (uint32_t block = 0; block < h * h; ++block) {
                    float rgb[16][3] = {};
                    for (uint32_t l = 0; l < count; ++l) {
                        uint32_t s = l ? layers[l].shape : TILE_BASE_SUBSQUARE[layers[l].shape];
                        const uint8_t* source =
                            terrain->texturing.tiles.tiles[layers[l].tile]->loRes[b] +
                            (s * h * h + block) * 16;
                        uint8_t rgba[64];
                        squish::Decompress(rgba, source, squish::kDxt3);
                        for (int i = 0; i < 16; ++i) {
                            float a = l ? rgba[4 * i + 3] / 255.0f : 1.0f;
                            for (int k = 0; k < 3; ++k)
                                rgb[i][k] = a * rgba[4 * i + k] + (1 - a) * rgb[i][k];
                        }
                    }
                    uint8_t rgba[64];
                    for (int i = 0; i < 16; ++i) {
                        for (int k = 0; k < 3; ++k)
                            rgba[4 * i + k] = uint8_t(std::lround(rgb[i][k]));
                        rgba[4 * i + 3] = 255;
                    }
                    uint32_t bx = x * h + block % h, by = y * h + block / h;
                    std::copy(rgba, rgba + 64, &s_reference[b][(size_t(by) * pitch + bx) * 64]);
                    squish::Compress(rgba, &out[(size_t(by) * pitch + bx) * 8],
                                     squish::kDxt1 | squish::kColourRangeFit);
                }
            }
        TerrainTexReseed(terrain, 0, 0);
    }
}

// Of DXT1 levels against the float blend.
double Rmse(const uint8_t* const* levels) {
    double sum = 0;
    size_t count = 0;
    for (uint32_t b = 0; b < TILE_LEVELS; ++b)
        for (size_t i = 0; i < s_reference[b].size() / 64; ++i) {
            uint8_t a[64];
            squish::Decompress(a, levels[b] + i * 8, squish::kDxt1);
            const uint8_t* c = &s_reference[b][i * 64];
            for (int t = 0; t < 16; ++t)
                for (int k = 0; k < 3; ++k) {
                    double d = double(a[4 * t + k]) - double(c[4 * t + k]);
                    sum += d * d;
                    ++count;
                }
        }
    return std::sqrt(sum / double(count));
}

void BM_TerrainTexBlendStep_vs_squish(benchmark::State& state) {
    Scene& scene = TheScene();
    std::vector<std::vector<uint8_t>> theirs;
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run([&] { scene.Blend(); }, [&] { AnchorBlend(scene, &theirs); });
    pair.Report(state, 0, "squish");
    const uint8_t* squishLevels[TILE_LEVELS];
    for (uint32_t b = 0; b < TILE_LEVELS; ++b)
        squishLevels[b] = theirs[b].data();
    state.counters["hv_rmse"] = Rmse(scene.terrain->texturing.loResBuffer);
    state.counters["squish_rmse"] = Rmse(squishLevels);
    state.SetLabel("level-0 chunk, blended levels 0-3");
}

void BM_LightMapEncode_vs_squish(benchmark::State& state) {
    std::mt19937 random(3);
    std::vector<uint8_t> light(TRN_LIGHT_SIDE * TRN_LIGHT_SIDE), buffer(light.size());
    for (size_t i = 0; i < light.size(); ++i)
        light[i] = uint8_t(180 + (i % 256) / 8 + random() % 16);
    const uint16_t shade = 0x2800;
    TArray<uint8_t> ours;
    std::vector<uint8_t> theirs(light.size()); // one byte a texel for DXT5
    CBenchPair pair(BENCH_THREAD_CPU);
    auto project = [&] {
        buffer = light; // the encoder averages its levels in place
        ours.Clear();
        TrnLightEncode(0, buffer.data(), shade, &ours);
    };
    auto anchor = [&] {
        uint32_t side = TRN_LIGHT_SIDE;
        uint8_t rgba[64];
        for (uint32_t by = 0; by < side / 4; ++by)
            for (uint32_t bx = 0; bx < side / 4; ++bx) {
                for (int i = 0; i < 16; ++i) {
                    rgba[4 * i] = uint8_t((shade >> 11) << 3);
                    rgba[4 * i + 1] = uint8_t((shade >> 5 & 63) << 2);
                    rgba[4 * i + 2] = uint8_t((shade & 31) << 3);
                    rgba[4 * i + 3] =
                        uint8_t(255 - light[(by * 4 + i / 4) * side + bx * 4 + i % 4]);
                }
                squish::Compress(rgba, &theirs[(by * (side / 4) + bx) * 16], squish::kDxt5);
            }
    };
    for (auto _ : state)
        pair.Run(project, anchor);
    pair.Report(state, double(light.size()), "squish");
    state.SetLabel("256 x 256 light map; hv also builds its mip levels, squish level 0 only");
}

} // namespace

BENCHMARK(BM_TerrainTexBlendStep_vs_squish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightMapEncode_vs_squish)->Unit(benchmark::kMillisecond);
