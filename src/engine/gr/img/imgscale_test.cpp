#include "engine/gr/img/imgalgotest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgscale_test {

using namespace algotest;

namespace {

std::vector<uint32_t> Scale(const std::vector<uint32_t>& source, Coord2u sourceDims,
                            Coord2u destDims, float sharpness) {
    std::vector<uint32_t> dest(size_t(destDims.x) * destDims.y);
    ImgScale(dest.data(), destDims, source.data(), sourceDims, sharpness);
    return dest;
}

unsigned Blue(uint32_t p) {
    return p & 0xFF;
}

std::vector<uint32_t> RandomPixels(size_t count, uint32_t seed) {
    Bytes bytes(seed);
    std::vector<uint32_t> out(count);
    for (uint32_t& p : out) {
        p = bytes.Next() & 0xFFFFFF;
        // Alphas of every kind: clear, opaque and partial.
        const uint32_t pick = bytes.Next() % 4;
        p |= (pick == 0 ? 0 : pick == 1 ? 255 : bytes.Next() & 0xFF) << 24;
    }
    return out;
}

} // namespace

// Same size: every destination pixel sits on a source pixel and copies it.
TEST(ImgScale, SameSizeCopies) {
    for (Coord2u dims : {Coord2u{8, 4}, Coord2u{5, 3}, Coord2u{1, 1}}) {
        const auto source = RandomPixels(size_t(dims.x) * dims.y, dims.x * 10 + dims.y);
        EXPECT_EQ(Scale(source, dims, dims, 1.0f), source) << dims.x << "x" << dims.y;
    }
}

// Halving weights: sharpness 1 gives -1/8, 5/8, 5/8, -1/8 per direction and 0.5 gives
// -1/16, 9/16, 9/16, -1/16. One raised pixel at (1, 1) of a flat 4x4 image shows them:
// centre tap b x b at (0, 0), edge taps e x b at (1, 0) and (0, 1), corner e x e at (1, 1).
TEST(ImgScale, HalvingWeights) {
    const struct {
        float sharpness;
        unsigned raised;
        unsigned expected[4];
    } cases[] = {
        {1.0f, 228, {150, 90, 90, 102}}, // 100 + 128 x (25/64, -5/64, -5/64, 1/64)
        {0.5f, 164, {120, 98, 98, 100}}, // 100 + 64 x (81/256, -9/256, -9/256, 1/256)
        {0.0f, 228, {132, 100, 100, 100}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> source(16, 0xFF646464);
        source[5] = 0xFF646400 | c.raised;
        const auto dest = Scale(source, {4, 4}, {2, 2}, c.sharpness);
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(Blue(dest[i]), c.expected[i])
                << "sharpness " << c.sharpness << " pixel " << i;
            EXPECT_EQ(dest[i] >> 8, 0xFF6464u) << "alpha, red and green stay";
        }
    }
}

// 2x2 to 1x1: each outer tap wraps onto the image, so every pixel weighs 1/4.
TEST(ImgScale, HalvingTwoByTwoWrapsOntoItself) {
    const std::vector<uint32_t> source = {0xFF000000, 0xFF000064, 0xFF0000C8, 0xFF000028};
    for (float sharpness : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(Scale(source, {2, 2}, {1, 1}, sharpness)[0], 0xFF000055u) << sharpness;
}

// The halving path equals the general path at phase 0.5. A source repeated three times down
// is resampled by the general path (its height is not a power of two) at exactly the same
// phases and wrapped taps, so its rows repeat the halved rows.
TEST(ImgScale, HalvingMatchesTheGeneralPath) {
    const auto tile = RandomPixels(8 * 4, 7);
    std::vector<uint32_t> tall;
    for (unsigned copy = 0; copy < 3; ++copy)
        tall.insert(tall.end(), tile.begin(), tile.end());
    for (float sharpness : {0.0f, 0.5f, 1.0f, 2.0f}) {
        const auto halved = Scale(tile, {8, 4}, {4, 2}, sharpness);
        const auto general = Scale(tall, {8, 12}, {4, 6}, sharpness);
        for (unsigned y = 0; y < 6; ++y) {
            for (unsigned x = 0; x < 4; ++x)
                EXPECT_EQ(general[y * 4 + x], halved[(y % 2) * 4 + x])
                    << "sharpness " << sharpness << " pixel " << x << "," << y;
        }
    }
}

// Upscaling 3x3 to 6x6: output row 0 has y = -0.25, base row -1, and its taps -1, 0, +1, +2
// read source rows 1, 2, 0, 1 (true periodic wrap).
TEST(ImgScale, GeneralPathWrapsPeriodically) {
    const unsigned rows[3] = {32, 64, 160};
    std::vector<uint32_t> source;
    for (unsigned y = 0; y < 3; ++y)
        source.insert(source.end(), 3, 0xFF000000 | rows[y]);
    const auto dest = Scale(source, {3, 3}, {6, 6}, 1.0f);
    // t = 0.75: -3/64 x 64 + 19/64 x 160 + 57/64 x 32 - 9/64 x 64 = 64
    for (unsigned x = 0; x < 6; ++x)
        EXPECT_EQ(dest[x], 0xFF000040u) << "column " << x;
}

// Partly transparent results weigh colour by alpha, so clear neighbours do not darken them.
TEST(ImgScale, PartialAlphaWeighsColour) {
    const std::vector<uint32_t> source = {0xFFFF0000, 0, 0, 0};
    EXPECT_EQ(Scale(source, {2, 2}, {1, 1}, 1.0f)[0], 0x40FF0000u);

    // A uniform partly transparent image stays as it is at any size.
    const std::vector<uint32_t> flat(15, 0x80C86432);
    for (uint32_t p : Scale(flat, {5, 3}, {7, 4}, 1.0f))
        EXPECT_EQ(p, 0x80C86432u);
}

// Negative lobes push values past the ends; results clamp to 0-255.
TEST(ImgScale, ResultsClamp) {
    const struct {
        uint32_t fill, special;
        unsigned index;
        uint32_t expected;
    } cases[] = {
        {0xFF000000, 0xFF0000FF, 1, 0xFF000000}, // 255 x -5/64 clamps to 0
        {0xFFFFFFFF, 0xFFFFFF00, 1, 0xFFFFFFFF}, // 255 x 69/64 clamps to 255
        {0xFF000000, 0x000000FF, 1, 0xFF000000}, // alpha 255 x 69/64 clamps to 255
        {0xFF000000, 0xFF0000FF, 0, 0xFF000064}, // 255 x 25/64 = 99.6
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> source(16, c.fill);
        source[5] = c.special;
        EXPECT_EQ(Scale(source, {4, 4}, {2, 2}, 1.0f)[c.index], c.expected)
            << std::hex << c.fill << " " << c.special;
    }
}

TEST(ImgScale, EmptyDimsAreFatal) {
    uint32_t pixel = 0;
    EXPECT_EXIT(ImgScale(&pixel, {0, 1}, &pixel, {1, 1}, 1.0f), ::testing::ExitedWithCode(1),
                Rx("destDims.x && destDims.y"));
    EXPECT_EXIT(ImgScale(&pixel, {1, 1}, &pixel, {1, 0}, 1.0f), ::testing::ExitedWithCode(1),
                Rx("sourceDims.x && sourceDims.y"));
}

} // namespace imgscale_test
