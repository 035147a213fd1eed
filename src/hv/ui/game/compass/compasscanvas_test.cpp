#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/gr/grapi.h"
#include "hv/ui/game/compass/compasscanvas.h"

namespace {

// A bent stroke near the middle of a 1000-unit rectangle, so nothing is pulled to the rim.
const std::vector<CompassVec> BENT = {{500, 500}, {510, 500}, {510, 510}};

TEST(CompassCanvas, RibbonHasExactCountsAndCatmullRomPoints) {
    std::vector<CompassVertex> v;
    std::vector<uint16_t> i;
    CompassBuildRibbon(BENT, {1.0f, 0.5f, 0.0f}, {{0xFFFFFFFF, 3}}, 1000, 1000, &v, &i);
    ASSERT_EQ(v.size(), 2u * (4 * 3 - 3));
    ASSERT_EQ(i.size(), 24u * (3 - 1));
    // The first segment from K0 to K1: P0 = K0 (no knot before), P3 = K2.
    // a1 = (5, 0), a2 = (15, -5), a3 = (-10, 5): at t = 0.5 the point is (505, 499.375).
    const CompassVertex& a = v[4];
    const CompassVertex& b = v[5];
    EXPECT_NEAR((a.x + b.x) / 2, 505, 1e-3);
    EXPECT_NEAR((a.y + b.y) / 2, 499.375f, 1e-3);
    // Each pair lies 1.92 either side of its point, across the tangent.
    EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 2 * 1.92f, 1e-3);
    // At the first knot the tangent is a1 = (5, 0): the pair stands vertically.
    EXPECT_NEAR(v[0].x, 500, 1e-4);
    EXPECT_NEAR(v[0].y, 500 - 1.92f, 1e-4);
    EXPECT_NEAR(v[1].y, 500 + 1.92f, 1e-4);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[1].u, 0.5f);
    // v: 0 at the first knot, 0.5 at the last, 0.25 elsewhere; alpha from each knot's intensity,
    // inner points taking the knot before them.
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[2].v, 0.25f);
    EXPECT_EQ(v.back().v, 0.5f);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(v[6].color, 0xFFFFFFFFu);
    EXPECT_EQ(v[8].color, 0x7FFFFFFFu);
    EXPECT_EQ(v[14].color, 0x7FFFFFFFu);
    EXPECT_EQ(v[16].color, 0x00FFFFFFu);
    const std::vector<uint16_t> firstQuad = {0, 2, 1, 1, 2, 3};
    EXPECT_EQ(std::vector<uint16_t>(i.begin(), i.begin() + 6), firstQuad);
    EXPECT_EQ(i.back(), v.size() - 1);
}

TEST(CompassCanvas, RibbonsOfSeveralStrokesDoNotJoin) {
    std::vector<CompassVec> points = BENT;
    points.insert(points.end(), {{400, 400}, {420, 420}});
    std::vector<CompassVertex> v;
    std::vector<uint16_t> i;
    CompassBuildRibbon(points, {1, 1, 1, 1, 1}, {{0xFFFFFFFF, 3}, {0xFFFFFF20, 2}}, 1000, 1000, &v,
                       &i);
    EXPECT_EQ(v.size(), 2u * (4 * 5 - 3 * 2));
    EXPECT_EQ(i.size(), 24u * (5 - 2));
    // The second stroke's first quad starts at its own first pair, 18 vertices in.
    EXPECT_EQ(i[48], 18u);
    EXPECT_EQ(v[18].color, 0xFFFFFF20u);
}

// Recolouring a ribbon for new intensities gives, to the byte, the ribbon built for them:
// strokes of two, three and five knots, intensities falling, rising, past 1 and below 0.
TEST(CompassCanvas, ARecolouredRibbonIsTheRibbonBuiltForItsIntensities) {
    std::vector<CompassVec> points = BENT;
    points.insert(
        points.end(),
        {{400, 400}, {420, 420}, {300, 600}, {320, 640}, {350, 650}, {390, 640}, {400, 600}});
    const std::vector<CompassRibbonStroke> strokes = {
        {0xFFFFFFFF, 3}, {0xFFFFFF20, 2}, {0x80FF0000, 5}};
    const std::vector<float> before = {1, 0.5f, 0, 1, 1, 0.25f, 0.5f, 0.75f, 1, 0.9f};
    const std::vector<float> after = {0.9f, 0.4f, 1.5f, 0.1f, -1, 0.3f, 0.6f, 0.8f, 0.01f, 0.5f};
    std::vector<CompassVertex> kept, built;
    std::vector<uint16_t> keptIndices, builtIndices;
    CompassBuildRibbon(points, before, strokes, 1000, 1000, &kept, &keptIndices);
    CompassBuildRibbon(points, after, strokes, 1000, 1000, &built, &builtIndices);
    // The copy (a locked set holding the shape) takes the same colours and keeps its places.
    std::vector<CompassVertex> copy = kept;
    for (CompassVertex& v : copy)
        v.color = 0;
    CompassRecolorRibbon(after, strokes, &kept, copy.data());
    ASSERT_EQ(kept.size(), built.size());
    EXPECT_EQ(std::memcmp(kept.data(), built.data(), kept.size() * sizeof(CompassVertex)), 0);
    EXPECT_EQ(std::memcmp(copy.data(), built.data(), copy.size() * sizeof(CompassVertex)), 0)
        << "the copy's colours";
    EXPECT_NE(kept.front().color, 0xFFFFFFFFu) << "the colours did change";
    EXPECT_EQ(keptIndices, builtIndices);
}

TEST(CompassCanvas, InnerPointsStayInsideTheCircle) {
    // Knots on the circle of radius 375 around (500, 500) bend outward between them.
    const std::vector<CompassVec> rim = {{875, 500}, {500, 875}, {125, 500}};
    std::vector<CompassVertex> v;
    std::vector<uint16_t> i;
    CompassBuildRibbon(rim, {1, 1, 1}, {{0xFFFFFFFF, 3}}, 1000, 1000, &v, &i);
    for (size_t k = 0; k < v.size(); k += 2) {
        const float x = (v[k].x + v[k + 1].x) / 2 - 500, y = (v[k].y + v[k + 1].y) / 2 - 500;
        EXPECT_LE(std::hypot(x, y), 375.01f) << "point " << k / 2;
    }
}

TEST(CompassCanvas, PingRingAndDotByAge) {
    const struct {
        float age;
        bool follows;
        uint32_t ringAlpha;
        float ringScale;
        uint32_t dotAlpha;
    } CASES[] = {
        {0.5f, false, 191, 2, 255}, // the ring grows through each second
        {1.5f, false, 191, 5, 255}, // smaller after the first
        {2.5f, false, 191, 5, 191}, // the dot fades in the last second
        {0.5f, true, 191, 4, 255},  // a following ping at twice the scale
        {0.0f, false, 255, 1000, 255},
    };
    for (const auto& c : CASES) {
        const CompassPingLook look = CompassPingLookAt(c.age, 0xFFFF0000, c.follows);
        EXPECT_EQ(look.ringColor >> 24, c.ringAlpha) << c.age;
        EXPECT_NEAR(look.ringScale, c.ringScale, 1e-3) << c.age;
        EXPECT_EQ(look.dotColor >> 24, c.dotAlpha) << c.age;
        EXPECT_EQ(look.dotColor & 0xFFFFFF, 0xFF0000u);
    }
}

// The matrices a ping's dot and ring are given hold, to the bit, what the transform stack makes
// of the steps: move and scale for the dot; about the middle, scale, back and shift for the ring.
TEST(CompassCanvas, PingMatricesAreTheTransformStacksBits) {
    const struct {
        CompassVec at;
        float y0;
        CompassVec turned;
        float scale;
    } CASES[] = {
        {{100, 100}, 20, {0, 0}, 1},
        {{12.345f, 187.5f}, 20.25f, {0.1234567f, -0.0987654f}, 2.5f},
        {{-0.0f, 0.0f}, -0.0f, {-0.0f, 0.0f}, 1000},
        {{-3.75f, 1e-7f}, 0, {-0.3f, 0.29f}, 2000},
        {{199.99f, 0.01f}, 333.3f, {0.4f, 0.4f}, 0.001f},
        {{1e5f, -1e5f}, 1e-3f, {-1e3f, 7e-8f}, 3.3333333f},
        {{-0.0f, -20}, 20, {-0.0f, -0.0f}, 1},                // sums that come out zero
        {{0.5f, 1e-30f}, -1e-30f, {1e-30f, -1e-30f}, 1e-20f}, // products that underflow
        {{-1e-40f, 3}, 0, {-2, 2}, -0.0f},
    };
    const auto sameBits = [](const GrMatrix& a, const GrMatrix& b) {
        return std::memcmp(a.m, b.m, sizeof a.m) == 0 && a.flags == b.flags;
    };
    for (const auto& c : CASES) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const float at[3] = {c.at.x, c.y0 + c.at.y, 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 19.2f);
        const GrMatrix dot = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        EXPECT_TRUE(sameBits(CompassPingDotMatrix(c.at, c.y0), dot))
            << "dot at " << c.at.x << ", " << c.at.y;

        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        const float half[3] = {0.5f, 0.5f, 0}, back[3] = {-0.5f, -0.5f, 0},
                    shift[3] = {c.turned.x * 0.5f, c.turned.y * 0.5f, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, half);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, c.scale);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, back);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
        const GrMatrix ring = *GrTransformGetCurrent(GR_TRANSFORM_TEXTURE);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        EXPECT_TRUE(sameBits(CompassPingRingMatrix(c.turned, c.scale), ring))
            << "ring scaled " << c.scale << " shifted " << c.turned.x << ", " << c.turned.y;
    }
}

TEST(CompassCanvas, DrawnPlacesArePulledInsideTheDrawingRadius) {
    const CompassRect rect = {0, 20, 200, 220};
    const CompassVec inside = CompassDrawnPlace(rect, {0, 0}, {0, 1}, {0, 1000});
    EXPECT_NEAR(inside.x, 100, 1e-3);
    EXPECT_NEAR(inside.y, (1000 * COMPASS_WORLD_SCALE + 0.5f) * 200, 1e-2);
    const CompassVec far = CompassDrawnPlace(rect, {0, 0}, {0, 1}, {9000, 0});
    EXPECT_NEAR(far.x, (0.375f + 0.5f) * 200, 1e-3);
    EXPECT_NEAR(far.y, 100, 1e-3);
}

} // namespace
