#include "engine/gr/img/imgalgotest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgsample_test {

using namespace algotest;

namespace {

// A "DXT5" alpha block {a0, a1, index of texel t = indexOf(t)} with an opaque black colour half.
template <class F> void PutAlphaBlock(uint8_t* block, unsigned a0, unsigned a1, F indexOf) {
    uint64_t field = 0;
    for (unsigned t = 0; t < 16; ++t)
        field |= uint64_t(indexOf(t) & 7) << (3 * t);
    block[0] = uint8_t(a0);
    block[1] = uint8_t(a1);
    for (unsigned b = 0; b < 6; ++b)
        block[2 + b] = uint8_t(field >> (8 * b));
    std::memset(block + 8, 0, 8);
}

} // namespace

// Indices 0 and 1 give the end points; eight-value blocks interpolate as the decoder does;
// six-value blocks round with +3 where the decoder uses +2.
TEST(ImgSample, AlphaOfEachIndex) {
    const struct {
        unsigned a0, a1;
        unsigned expected[8];
    } cases[] = {
        {200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
        {10, 22, {10, 22, 13, 15, 17, 20, 0, 255}},
        {0, 0, {0, 0, 0, 0, 0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        uint8_t block[16];
        PutAlphaBlock(block, c.a0, c.a1, [](unsigned t) { return t % 8; });
        uint32_t decoded[16] = {};
        ImgDxtDecodeAlphaBlock(decoded, block);
        for (unsigned t = 0; t < 8; ++t) {
            const float u = float(t % 4) / 3, v = float(t / 4) / 3;
            EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, u, v), c.expected[t])
                << "a0 " << c.a0 << " a1 " << c.a1 << " index " << t;
            if (c.a0 > c.a1) {
                EXPECT_EQ(decoded[t] >> 24, c.expected[t]) << "decoder, index " << t;
            }
        }
    }
    // The decoder's six-value rounding differs: (4 x 10 + 22 + 2) / 5 = 12.
    uint8_t block[16];
    PutAlphaBlock(block, 10, 22, [](unsigned) { return 2u; });
    uint32_t decoded[16] = {};
    ImgDxtDecodeAlphaBlock(decoded, block);
    EXPECT_EQ(decoded[0] >> 24, 12u);
}

// Texel (floor(u (w - 1)), floor((h - 1) v)), found in whole block rows.
TEST(ImgSample, CoordinatesPickTheirBlockAndTexel) {
    std::vector<uint8_t> level(4 * 16);
    for (unsigned b = 0; b < 4; ++b)
        PutAlphaBlock(level.data() + 16 * b, 250 - b, 10 + b, [](unsigned t) { return t % 2; });
    const struct {
        float u, v;
        unsigned expected;
    } cases[] = {
        {0, 0, 250},        // block 0, texel 0
        {1, 0, 11},         // x 7: block 1, texel 3
        {0, 1, 248},        // y 7: block 2, texel 12
        {1, 1, 13},         // block 3, texel 15
        {0.5f, 0.5f, 10},   // (3, 3): block 0, texel 15
        {4.0f / 7, 0, 249}, // x 4: block 1, texel 0
        {0, 4.0f / 7, 248}, // y 4: block 2, texel 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImgSample(level.data(), GR_FORMAT_DXT5, {8, 8}, c.u, c.v), c.expected)
            << "uv " << c.u << "," << c.v;
}

TEST(ImgSample, CornerOfALargeLevelReadsTheLastBlock) {
    std::vector<uint8_t> level(64 * 64 * 16, 0);
    PutAlphaBlock(level.data() + level.size() - 16, 200, 100,
                  [](unsigned t) { return t == 15 ? 1u : 0u; });
    EXPECT_EQ(ImgSample(level.data(), GR_FORMAT_DXT5, {256, 256}, 1, 1), 100u);
    EXPECT_EQ(ImgSample(level.data(), GR_FORMAT_DXT5, {256, 256}, 0.999f, 0.999f), 200u);
    EXPECT_EQ(ImgSample(level.data(), GR_FORMAT_DXT5, {256, 256}, 0, 0), 0u);
}

// A level narrower than a block still has one block per block row.
TEST(ImgSample, NarrowLevelsUseWholeBlockRows) {
    std::vector<uint8_t> level(2 * 16);
    PutAlphaBlock(level.data(), 100, 0, [](unsigned) { return 0u; });
    PutAlphaBlock(level.data() + 16, 200, 0, [](unsigned) { return 0u; });
    EXPECT_EQ(ImgSample(level.data(), GR_FORMAT_DXT5, {2, 8}, 0, 1), 200u);
    EXPECT_EQ(ImgSample(level.data(), GR_FORMAT_DXT5, {2, 8}, 1, 0), 100u);
    EXPECT_EQ(ImgSample(level.data(), GR_FORMAT_DXT5, {1, 1}, 1, 1), 100u);
}

TEST(ImgSample, BrokenCallsAreFatal) {
    uint8_t block[16] = {};
    EXPECT_EXIT(ImgSample(nullptr, GR_FORMAT_DXT5, {4, 4}, 0, 0), ::testing::ExitedWithCode(1),
                Rx("bits"));
    EXPECT_EXIT(ImgSample(block, GR_FORMAT_DXT1, {4, 4}, 0, 0), ::testing::ExitedWithCode(1),
                Rx("format == GR_FORMAT_DXT5"));
    EXPECT_EXIT(ImgSample(block, GR_FORMAT_DXT5, {0, 4}, 0, 0), ::testing::ExitedWithCode(1),
                Rx("dims.x && dims.y"));
    const char* range = "uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1";
    EXPECT_EXIT(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, 1.5f, 0), ::testing::ExitedWithCode(1),
                Rx(range));
    EXPECT_EXIT(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, 0, -0.25f), ::testing::ExitedWithCode(1),
                Rx(range));
}

} // namespace imgsample_test
