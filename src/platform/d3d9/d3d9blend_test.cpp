// Fixed-point blending: the plain path against values worked out by hand from s fs + d fd
// over 255, and every vector path the processor runs against the plain one.
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d9/d3d9raster.h"

namespace {

struct BlendCase {
    uint32_t src, dst, srcFactor, dstFactor, expected;
};

// Alpha over blue (r 255 128 / 255 = 128, b 255 127 / 255 = 127, a 128 128 + 255 127 = 48769
// -> 191); added past 255; doubled modulation rounding up (128 128 2 / 255 = 128.5 -> 129);
// inverse source colour; destination alpha factors; an unknown factor counting as one.
const BlendCase s_blendCases[] = {
    {0x80FF0000, 0xFF0000FF, D3D9_BLEND_SRCALPHA, D3D9_BLEND_INVSRCALPHA, 0xBF80007F},
    {0x80C0C0C0, 0x80808080, D3D9_BLEND_ONE, D3D9_BLEND_ONE, 0xFFFFFFFF},
    {0x40204080, 0x80808080, D3D9_BLEND_DESTCOLOR, D3D9_BLEND_SRCCOLOR, 0x40204081},
    {0x00FF8000, 0xFFFFFFFF, D3D9_BLEND_ZERO, D3D9_BLEND_INVSRCCOLOR, 0xFF007FFF},
    {0xFF102030, 0x40FFFFFF, D3D9_BLEND_INVDESTALPHA, D3D9_BLEND_DESTALPHA, 0xCF4C5864},
    {0x7F7F7F7F, 0x01010101, D3D9_BLEND_ONE, D3D9_BLEND_ZERO, 0x7F7F7F7F},
    {0x12345678, 0x9ABCDEF0, D3D9_BLEND_INVDESTCOLOR, 11, 0xA1CAE9F7},
};

} // namespace

TEST(D3d9Blend, PlainBlendGivesTheRoundedSums) {
    for (const BlendCase& c : s_blendCases)
        EXPECT_EQ(ID3d9Blend8(c.src, c.dst, c.srcFactor, c.dstFactor), c.expected)
            << std::hex << c.src << " over " << c.dst;
    // Onto an opaque target: a destination alpha of 0x40 reads as 255 (inverse destination
    // alpha 0), and the result's alpha is 255.
    uint32_t dst = 0x40FFFFFF;
    ID3d9BlendRun(&s_blendCases[4].src, &dst, 1, D3D9_BLEND_INVDESTALPHA, D3D9_BLEND_DESTALPHA,
                  D3D9_BLEND_PATH_PLAIN, 0xFF000000);
    EXPECT_EQ(dst, 0xFFFFFFFFu);
}

// Random words, runs of every length up to past two of the widest steps (the tails), every
// pair of factors, on each path this processor runs, onto an alpha target and onto one whose
// alpha reads and writes as 255.
TEST(D3d9Blend, VectorPathsBlendWhatThePlainPathBlends) {
    uint32_t seed = 41;
    std::vector<uint32_t> src(37), dst(37);
    uint32_t paths = 0;
    for (uint32_t path = D3D9_BLEND_PATH_SSE2; path < D3D9_BLEND_PATHS; ++path) {
        if (!ID3d9BlendPathRuns(path))
            continue;
        ++paths;
        for (uint32_t sf = D3D9_BLEND_ZERO; sf <= 11; ++sf)
            for (uint32_t df = D3D9_BLEND_ZERO; df <= 11; ++df)
                for (uint32_t count = 0; count <= src.size(); count += 1 + count / 8) {
                    for (size_t i = 0; i < src.size(); ++i) {
                        seed = seed * 1664525u + 1013904223u;
                        src[i] = seed;
                        seed = seed * 1664525u + 1013904223u;
                        // Saturated and empty channels among them.
                        dst[i] = i % 5 == 0 ? 0xFFFF0000 : seed;
                    }
                    for (uint32_t opaque : {0u, 0xFF000000u}) {
                        std::vector<uint32_t> plain = dst, vector = dst;
                        ID3d9BlendRun(src.data(), plain.data(), count, sf, df,
                                      D3D9_BLEND_PATH_PLAIN, opaque);
                        ID3d9BlendRun(src.data(), vector.data(), count, sf, df, path, opaque);
                        ASSERT_EQ(plain, vector)
                            << "path " << path << ", factors " << sf << " " << df << ", " << count
                            << " pixels, opaque " << opaque;
                    }
                }
    }
    EXPECT_GE(paths, 1u); // SSE2 runs on every x86-64 processor
    EXPECT_EQ(ID3d9BlendPathRuns(ID3d9BlendFastestPath()), true);
}

// An alpha test's verdicts over runs long enough to cross the copied stretches: passed pixels
// take the blend, failed ones keep their word, on every path, every pair of factors and both
// kinds of target.
TEST(D3d9Blend, OnlyPassedPixelsBlend) {
    uint32_t seed = 59;
    std::vector<uint32_t> src(150), dst(150), pass(150);
    for (uint32_t path = D3D9_BLEND_PATH_PLAIN; path < D3D9_BLEND_PATHS; ++path) {
        if (!ID3d9BlendPathRuns(path))
            continue;
        for (uint32_t sf = D3D9_BLEND_ZERO; sf <= 11; ++sf)
            for (uint32_t df = D3D9_BLEND_ZERO; df <= 11; ++df)
                for (uint32_t count : {0u, 5u, 8u, 13u, 64u, 150u})
                    for (uint32_t opaque : {0u, 0xFF000000u}) {
                        for (size_t i = 0; i < src.size(); ++i) {
                            seed = seed * 1664525u + 1013904223u;
                            src[i] = seed;
                            seed = seed * 1664525u + 1013904223u;
                            dst[i] = seed;
                            pass[i] = (seed >> 7) % 3 == 0 ? 0 : ~0u;
                        }
                        std::vector<uint32_t> out = dst;
                        ID3d9BlendRunPassed(src.data(), pass.data(), out.data(), count, sf, df,
                                            path, opaque);
                        for (size_t i = 0; i < src.size(); ++i) {
                            const uint32_t expected =
                                i < count && pass[i]
                                    ? ID3d9Blend8(src[i], dst[i] | opaque, sf, df) | opaque
                                    : dst[i];
                            ASSERT_EQ(out[i], expected)
                                << "path " << path << ", factors " << sf << " " << df << ", pixel "
                                << i << " of " << count << ", opaque " << opaque;
                        }
                    }
    }
}
