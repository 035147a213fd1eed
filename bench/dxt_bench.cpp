// DXT1 encoding of a screenshot-like picture, block by block: ImgDxtEncodeBlock against
// libsquish's range fit, the comparable single-pass method. Beside the speeds, the counters
// give each encoder's RGB error (root mean square over every pixel, both decoded by
// ImgDxtDecodeBlock); the ratio is project speed / libsquish speed. The ratio depends on a
// build choice, which the label states: our matching loop runs on the widest vector path
// the processor has (AVX2 here), while Debian's libsquish is built without its SSE path and
// runs scalar; vector:0 holds ours to scalar too. Read the ratio with the RMSE beside it.
#include "benchimage.h"
#include "benchpair.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgdxtint.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t DXT_WIDTH = 1024;
constexpr uint32_t DXT_HEIGHT = 1024;
constexpr unsigned BLOCK_BYTES = 8;

struct Blocks {
    std::vector<uint32_t> argb; // 16 pixels per block, block after block
    std::vector<uint8_t> rgba;  // the same pixels as libsquish takes them
};

// Busy texture: the picture with strong per-pixel grain, where the end point search runs
// longest.
std::vector<uint32_t> Grained(std::vector<uint32_t> picture) {
    uint32_t x = 99;
    for (uint32_t& pixel : picture) {
        x = x * 1664525u + 1013904223u;
        pixel ^= (x >> 8) & 0x1F1F1F;
    }
    return picture;
}

Blocks MakeBlocks(bool grained) {
    std::vector<uint32_t> picture = BenchPicture(DXT_WIDTH, DXT_HEIGHT);
    if (grained)
        picture = Grained(picture);
    Blocks blocks;
    for (uint32_t by = 0; by < DXT_HEIGHT; by += 4)
        for (uint32_t bx = 0; bx < DXT_WIDTH; bx += 4)
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    const uint32_t pixel = picture[size_t(by + y) * DXT_WIDTH + bx + x];
                    blocks.argb.push_back(pixel);
                    const uint8_t rgba[4] = {uint8_t(pixel >> 16), uint8_t(pixel >> 8),
                                             uint8_t(pixel), uint8_t(pixel >> 24)};
                    blocks.rgba.insert(blocks.rgba.end(), rgba, rgba + 4);
                }
    return blocks;
}

const Blocks& SourceBlocks(bool grained) {
    static const Blocks s_plain = MakeBlocks(false);
    static const Blocks s_grained = MakeBlocks(true);
    return grained ? s_grained : s_plain;
}

// vector false runs the scalar matching loop the vector path is held to.
void ProjectEncode(const Blocks& blocks, std::vector<uint8_t>* out, bool vector) {
    const size_t count = blocks.argb.size() / DXT_BLOCK_PIXELS;
    out->resize(count * BLOCK_BYTES);
    for (size_t i = 0; i < count; ++i) {
        uint32_t pixels[16];
        for (unsigned k = 0; k < 16; ++k)
            pixels[k] = blocks.argb[i * 16 + k];
        uint32_t words[4];
        unsigned wordCount = 0;
        if (vector)
            ImgDxtEncodeBlock(words, &wordCount, pixels, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
        else
            ImgDxtEncodeColorPath(words, pixels, 128, DXT_PATH_SCALAR);
        uint8_t* block = out->data() + i * BLOCK_BYTES;
        for (unsigned w = 0; w < 2; ++w)
            for (unsigned b = 0; b < 4; ++b)
                block[w * 4 + b] = uint8_t(words[w] >> (8 * b));
    }
}

void SquishEncode(const Blocks& blocks, std::vector<uint8_t>* out) {
    const size_t count = blocks.rgba.size() / 64;
    out->resize(count * BLOCK_BYTES);
    for (size_t i = 0; i < count; ++i)
        squish::Compress(blocks.rgba.data() + i * 64, out->data() + i * BLOCK_BYTES,
                         squish::kDxt1 | squish::kColourRangeFit);
}

double Rmse(const Blocks& blocks, const std::vector<uint8_t>& encoded) {
    double sum = 0;
    const size_t count = encoded.size() / BLOCK_BYTES;
    for (size_t i = 0; i < count; ++i) {
        uint32_t decoded[16];
        ImgDxtDecodeBlock(decoded, encoded.data() + i * BLOCK_BYTES, DXT_ALPHA_ONEBIT,
                          DXT_COLOR_PLAIN);
        for (unsigned k = 0; k < 16; ++k)
            for (unsigned shift = 0; shift < 24; shift += 8) {
                const double d = double((decoded[k] >> shift) & 0xFF) -
                                 double((blocks.argb[i * 16 + k] >> shift) & 0xFF);
                sum += d * d;
            }
    }
    return std::sqrt(sum / double(count * 16 * 3));
}

// vector 1: the encoder as it runs; 0: every block on the scalar matching loop. grain 1: the
// picture with strong grain.
void BM_Dxt1Encode_vs_squish(benchmark::State& state) {
    const bool vector = state.range(0) != 0;
    const Blocks& blocks = SourceBlocks(state.range(1) != 0);
    std::vector<uint8_t> ours, theirs;
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { ProjectEncode(blocks, &ours, vector); },
                 [&] { SquishEncode(blocks, &theirs); });
    pair.Report(state, double(blocks.argb.size()) * 4, "squish");
    state.counters["hv_rmse"] = Rmse(blocks, ours);
    state.counters["squish_rmse"] = Rmse(blocks, theirs);
    static const char* const PATHS[DXT_PATH_COUNT] = {"scalar", "SSE2", "AVX2"};
    state.SetLabel(std::string("hv ") + (vector ? PATHS[ImgDxtFastestPath()] : "scalar") +
                   " vs libsquish scalar build");
}

} // namespace

BENCHMARK(BM_Dxt1Encode_vs_squish)
    ->ArgNames({"vector", "grain"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
