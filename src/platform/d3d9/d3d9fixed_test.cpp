// Interface drawing in fixed point: the reference against pixels worked out by hand, and
// the eight-pixel rows against the reference over random planes, formats and addressing.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "platform/d3d9/d3d9raster.h"

namespace {

constexpr int64_t ONE = 65536;

// A texture of words (or bytes, for A8) with the planes all zero and the stage modulating
// texel by diffuse in every channel.
struct Fixture {
    std::vector<uint32_t> words;
    D3d9FixedInterface f{};

    Fixture(uint32_t format, uint32_t width, uint32_t height, bool clamp) {
        const uint32_t bytes = format == D3D9_FMT_A8 ? 1 : 4;
        words.assign(width * height * bytes / 4, 0);
        f.bits = reinterpret_cast<const uint8_t*>(words.data());
        f.pitch = static_cast<int32_t>(width * bytes);
        f.maskX = width - 1;
        f.maskY = height - 1;
        f.clampU = f.clampV = clamp;
        f.format = format;
        for (int c = 0; c < 4; ++c) {
            f.pick[0][c] = D3D9_FIXED_TEXEL;
            f.pick[1][c] = D3D9_FIXED_DIFFUSE;
        }
    }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
    void Texels(std::initializer_list<uint32_t> texels) {
        std::copy(texels.begin(), texels.end(), words.begin());
    }
    // Diffuse r, g, b, a as bytes, the same at every pixel.
    void Diffuse(const uint32_t rgba[4]) {
        for (int c = 0; c < 4; ++c)
            f.value[D3D9_FIXED_R + c] = rgba[c] * ONE + ONE / 2;
    }
};

} // namespace

// Halfway between a red half-transparent texel and an opaque blue one: r 255 -> 128, b 0 ->
// 128, a (128 128 + 255 128 + 128) >> 8 = 192; then times the diffuse colour over 255 to
// the nearest (b 128 128 / 255 = 64.25 -> 64). A wrapped coordinate one texel left of the
// first reads the last column; an A8 texel is black with its alpha (200 128 / 255 = 100.4
// -> 100); an X8R8G8B8 texel's alpha is one whatever its byte says.
TEST(D3d9Fixed, ReferenceGivesTheRoundedLerpsAndProducts) {
    {
        Fixture x(D3D9_FMT_A8R8G8B8, 2, 2, true);
        x.Texels({0x80FF0000, 0xFF0000FF, 0x80FF0000, 0xFF0000FF});
        x.f.value[D3D9_FIXED_S] = ONE / 2 + 128;
        x.f.value[D3D9_FIXED_T] = 128;
        const uint32_t diffuse[4] = {255, 255, 128, 255};
        x.Diffuse(diffuse);
        EXPECT_EQ(ID3d9FixedColor(x.f, 0, 0), 0xC0800040u);
    }
    {
        Fixture x(D3D9_FMT_A8, 4, 4, false);
        x.Bytes()[3] = 200;
        x.Bytes()[0] = 10;
        x.f.value[D3D9_FIXED_S] = -ONE + 128;
        x.f.value[D3D9_FIXED_T] = 128;
        const uint32_t diffuse[4] = {255, 255, 255, 128};
        x.Diffuse(diffuse);
        EXPECT_EQ(ID3d9FixedColor(x.f, 0, 0), 0x64000000u);
    }
    {
        Fixture x(D3D9_FMT_X8R8G8B8, 2, 2, true);
        x.Texels({0x00102030, 0x00102030, 0x00102030, 0x00102030});
        for (int c = 0; c < 4; ++c) {
            x.f.pick[1][c] = D3D9_FIXED_CONSTANT;
            x.f.constant[1][c] = 255;
        }
        x.f.value[D3D9_FIXED_S] = x.f.value[D3D9_FIXED_T] = 128;
        EXPECT_EQ(ID3d9FixedColor(x.f, 0, 0), 0xFF102030u);
    }
}

// Steps and values past the wide path's lanes are refused; the triangle then takes the
// float stages.
TEST(D3d9Fixed, PlanesPastTheLanesDoNotFit) {
    Fixture x(D3D9_FMT_A8R8G8B8, 2, 2, true);
    EXPECT_TRUE(ID3d9FixedFits(x.f, 1024, 768));
    x.f.stepX[D3D9_FIXED_S] = 2000 * ONE; // 2,000 texels a pixel
    EXPECT_FALSE(ID3d9FixedFits(x.f, 4, 4));
    x.f.stepX[D3D9_FIXED_S] = 8 * ONE;
    EXPECT_TRUE(ID3d9FixedFits(x.f, 1024, 4));
    EXPECT_FALSE(ID3d9FixedFits(x.f, 4096, 4)); // 32,768 texels along the row
    x.f.stepY[D3D9_FIXED_A] = -ONE * 255;
    EXPECT_FALSE(ID3d9FixedFits(x.f, 4, 80));
}

// Random planes (coordinates far left and right of the level, diffuse channels past 0 and
// 255), random sources per channel, each format, clamped and wrapped; rows of every length
// up to past four steps of eight from several starts.
TEST(D3d9Fixed, WideRowsGiveTheReferenceWords) {
    uint32_t seed = 77;
    auto next = [&seed](int64_t lo, int64_t hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<int64_t>(seed >> 8) % (hi - lo + 1);
    };
    size_t pixels = 0;
    for (uint32_t format : {D3D9_FMT_A8R8G8B8, D3D9_FMT_X8R8G8B8, D3D9_FMT_A8}) {
        for (bool clamp : {true, false}) {
            Fixture x(format, 16, 8, clamp);
            for (uint32_t& w : x.words)
                w = static_cast<uint32_t>(next(0, 0xFFFFFF)) << 8 |
                    static_cast<uint32_t>(next(0, 255));
            for (int trial = 0; trial < 40; ++trial) {
                for (int p = D3D9_FIXED_S; p <= D3D9_FIXED_T; ++p) {
                    x.f.value[p] = next(-40 * ONE, 40 * ONE);
                    x.f.stepX[p] = next(-3 * ONE, 3 * ONE);
                    x.f.stepY[p] = next(-3 * ONE, 3 * ONE);
                }
                for (int p = D3D9_FIXED_R; p < D3D9_FIXED_PLANES; ++p) {
                    x.f.value[p] = next(-20 * ONE, 275 * ONE);
                    x.f.stepX[p] = next(-9 * ONE, 9 * ONE);
                    x.f.stepY[p] = next(-9 * ONE, 9 * ONE);
                }
                for (int k = 0; k < 2; ++k)
                    for (int c = 0; c < 4; ++c) {
                        x.f.pick[k][c] = static_cast<uint8_t>(next(0, 2));
                        x.f.constant[k][c] = static_cast<uint8_t>(next(0, 255));
                    }
                for (uint32_t count = 0; count <= 37; count += 1 + count / 4) {
                    const int32_t from = static_cast<int32_t>(next(-6, 6));
                    const int32_t y = static_cast<int32_t>(next(-3, 3));
                    std::vector<uint32_t> wide(count + 1, 0xDEADBEEF);
                    ID3d9FixedColors(x.f, from, y, count, wide.data(), true);
                    for (uint32_t k = 0; k < count; ++k)
                        ASSERT_EQ(wide[k], ID3d9FixedColor(x.f, from + int32_t(k), y))
                            << "format " << format << (clamp ? ", clamped" : ", wrapped")
                            << ", trial " << trial << ", pixel " << k << " of " << count;
                    EXPECT_EQ(wide[count], 0xDEADBEEFu) << "wrote past the row";
                    pixels += count;
                }
            }
        }
    }
    EXPECT_GT(pixels, 20000u);
}

// Rows as the interface's quads lay them: one texel row pair a row, up to two texels a pixel
// either way along it (magnified, near one to one, halved, mirrored, or every pixel the
// same) and just past that, the texel alone or times the diffuse colour; starts left of,
// inside and near the right edge of a level wider than sixteen texels, so a row takes
// loaded and gathered steps both.
TEST(D3d9Fixed, RowsOfOneTexelRowGiveTheReferenceWords) {
    uint32_t seed = 91;
    auto next = [&seed](int64_t lo, int64_t hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<int64_t>(seed >> 8) % (hi - lo + 1);
    };
    size_t pixels = 0;
    for (uint32_t format : {D3D9_FMT_A8R8G8B8, D3D9_FMT_X8R8G8B8}) {
        for (bool clamp : {true, false}) {
            Fixture x(format, 64, 8, clamp);
            for (uint32_t& w : x.words)
                w = static_cast<uint32_t>(next(0, 0xFFFFFF)) << 8 |
                    static_cast<uint32_t>(next(0, 255));
            for (int64_t step : {int64_t{0}, int64_t{1}, int64_t{10644}, ONE - 128, ONE,
                                 int64_t{130901}, 2 * ONE, -ONE / 3, -2 * ONE, 2 * ONE + 1}) {
                for (int trial = 0; trial < 12; ++trial) {
                    x.f.value[D3D9_FIXED_S] = next(-4 * ONE, 68 * ONE);
                    x.f.value[D3D9_FIXED_T] = next(-2 * ONE, 10 * ONE);
                    x.f.stepX[D3D9_FIXED_S] = step;
                    x.f.stepY[D3D9_FIXED_S] = next(-ONE, ONE);
                    x.f.stepX[D3D9_FIXED_T] = 0;
                    x.f.stepY[D3D9_FIXED_T] = next(-2 * ONE, 2 * ONE);
                    const bool alone = trial % 2 == 0;
                    for (int p = D3D9_FIXED_R; p < D3D9_FIXED_PLANES; ++p) {
                        x.f.value[p] = next(0, 255) * ONE + ONE / 2;
                        x.f.stepX[p] = trial % 4 == 1 ? next(-ONE, ONE) : 0;
                        x.f.stepY[p] = 0;
                    }
                    for (int c = 0; c < 4; ++c) {
                        const int k = (trial + c) % 2;
                        x.f.pick[k][c] = D3D9_FIXED_TEXEL;
                        x.f.pick[1 - k][c] = alone ? D3D9_FIXED_CONSTANT : D3D9_FIXED_DIFFUSE;
                        // A constant a unit short of one is no longer the texel alone.
                        x.f.constant[1 - k][c] = trial % 3 == 2 && c == 1 ? 254 : 255;
                    }
                    for (uint32_t count : {1u, 7u, 8u, 9u, 23u, 40u}) {
                        const int32_t from = static_cast<int32_t>(next(-3, 3));
                        const int32_t y = static_cast<int32_t>(next(-2, 2));
                        std::vector<uint32_t> wide(count + 1, 0xDEADBEEF);
                        ID3d9FixedColors(x.f, from, y, count, wide.data(), true);
                        for (uint32_t k = 0; k < count; ++k)
                            ASSERT_EQ(wide[k], ID3d9FixedColor(x.f, from + int32_t(k), y))
                                << "format " << format << (clamp ? ", clamped" : ", wrapped")
                                << ", step " << step << ", trial " << trial << ", pixel " << k
                                << " of " << count;
                        EXPECT_EQ(wide[count], 0xDEADBEEFu) << "wrote past the row";
                        pixels += count;
                    }
                }
            }
        }
    }
    EXPECT_GT(pixels, 5000u);
}
