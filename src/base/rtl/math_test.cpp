#include "base/rtl/rtlmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

uint32_t Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

TEST(Math, SignedRoundingTiesToEven) {
    struct Case {
        float val;
        int round, ceil, floor;
    };
    const Case cases[] = {
        {2.5f, 2, 3, 2},
        {3.5f, 4, 4, 3},
        {-2.5f, -2, -2, -3},
        {-0.5f, 0, 0, -1},
        {0.5f, 0, 1, 0},
        {1.4999f, 1, 2, 1},
        {2.0f, 2, 2, 2},
        {-2.1f, -2, -2, -3},
        {2.1f, 2, 3, 2},
        {0.0f, 0, 0, 0},
        {-0.0f, 0, 0, 0},
        {0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF},
        {-0x1FFFFF, -0x1FFFFF, -0x1FFFFF, -0x1FFFFF},
        {1000.75f, 1001, 1001, 1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathRoundToInt(c.val), c.round) << c.val;
        EXPECT_EQ(MathCeilToInt(c.val), c.ceil) << c.val;
        EXPECT_EQ(MathFloorToInt(c.val), c.floor) << c.val;
        EXPECT_EQ(MathRound(c.val), float(c.round)) << c.val;
        EXPECT_EQ(MathCeil(c.val), float(c.ceil)) << c.val;
        EXPECT_EQ(MathFloor(c.val), float(c.floor)) << c.val;
    }
}

TEST(Math, UnsignedRounding) {
    struct Case {
        float val;
        unsigned round, ceil, floor;
    };
    const Case cases[] = {
        {0.0f, 0, 0, 0},
        {0.25f, 0, 1, 0},
        {0.5f, 0, 1, 0},
        {1.5f, 2, 2, 1},
        {2.5f, 2, 3, 2},
        {7.0f, 7, 7, 7},
        {0x3FFFFF, 0x3FFFFF, 0x3FFFFF, 0x3FFFFF},
        {0x3FFFFE + 0.5f, 0x3FFFFE, 0x3FFFFF, 0x3FFFFE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathRoundToUnsigned(c.val), c.round) << c.val;
        EXPECT_EQ(MathCeilToUnsigned(c.val), c.ceil) << c.val;
        EXPECT_EQ(MathFloorToUnsigned(c.val), c.floor) << c.val;
    }
    EXPECT_EQ(MathRoundToUnsigned(-0.25f), 0u);
    EXPECT_EQ(MathRoundToUnsigned(-0.5f), 0u);
    EXPECT_EQ(MathCeilToUnsigned(-0.25f), 0u);
}

TEST(MathDeathTest, RoundingAssertsRange) {
    EXPECT_EXIT(MathFloorToUnsigned(-0.25f), ::testing::ExitedWithCode(1), "val >= 0");
    EXPECT_EXIT(MathRoundToUnsigned(-0.75f), ::testing::ExitedWithCode(1), "val >= -0.5f");
    EXPECT_EXIT(MathCeilToUnsigned(4194304.0f), ::testing::ExitedWithCode(1), "val <= 0x003FFFFF");
    EXPECT_EXIT(MathRoundToInt(2097152.0f), ::testing::ExitedWithCode(1), "val <= 0x001FFFFF");
    EXPECT_EXIT(MathFloorToInt(-2097152.0f), ::testing::ExitedWithCode(1), "val >= -0x001FFFFF");
    EXPECT_EXIT(MathRoundToInt(std::numeric_limits<float>::quiet_NaN()),
                ::testing::ExitedWithCode(1), "val >= -0x001FFFFF");
}

TEST(Math, BitPositions) {
    struct Case {
        uint32_t n;
        unsigned high, low;
        bool pow2;
    };
    const Case cases[] = {
        {1, 0, 0, true},
        {2, 1, 1, true},
        {0xF0, 7, 4, false},
        {0x80000000, 31, 31, true},
        {0xFFFFFFFF, 31, 0, false},
        {0x00010100, 16, 8, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathHighBitPos(c.n), c.high) << c.n;
        EXPECT_EQ(MathLowBitPos(c.n), c.low) << c.n;
        EXPECT_EQ(MathIsPow2(c.n), c.pow2) << c.n;
    }
    EXPECT_FALSE(MathIsPow2(0));
}

TEST(Math, FastFunctionsApproximate) {
    EXPECT_EQ(Bits(MathFastRecip(1.0f)), 0x3F7F8041u);
    EXPECT_NEAR(MathFastRecip(1.0f), 0.998051f, 1e-6f);
    // Table entries at the upper end of the first interval of each half.
    EXPECT_NEAR(MathFastSqrt(1.0f), std::sqrt(1.0078125f), 1e-6f);
    EXPECT_NEAR(MathFastRecipSqrt(4.0f), 0.5f / std::sqrt(1.0078125f), 1e-6f);
    EXPECT_NEAR(MathFastSqrt(2.0f), std::sqrt(2.015625f), 1e-6f);

    const float values[] = {1e-30f, 0.001f, 0.3f, 0.5f,  0.75f,    1.0f,     1.999f, 2.0f,
                            3.0f,   3.99f,  4.0f, 10.0f, 123.456f, 65536.0f, 1e20f,  1e37f};
    for (float x : values) {
        EXPECT_NEAR(MathFastRecip(x) * x, 1.0f, 1.0f / 256) << x;
        EXPECT_NEAR(MathFastRecipSqrt(x) * std::sqrt(x), 1.0f, 1.0f / 128) << x;
        EXPECT_NEAR(MathFastSqrt(x) / std::sqrt(x), 1.0f, 1.0f / 128) << x;
    }
}

TEST(Math, NormalizeKeepsZero) {
    CVec3 zero{0, 0, 0};
    MathNormalize(&zero);
    EXPECT_EQ(Bits(zero.x) | Bits(zero.y) | Bits(zero.z), 0u);

    CVec3 v{3, 4, 0};
    MathNormalize(&v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    EXPECT_EQ(v.z, 0.0f);

    // A negative zero must not divide by a zero length.
    CVec3 negative{-0.0f, 0, 0};
    CVec3 out{9, 9, 9};
    MathNormalizeTo(&out, negative);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_FALSE(std::isnan(out.x) || std::isnan(out.y) || std::isnan(out.z));

    CVec2 flat{0, -5};
    MathNormalize2d(&flat);
    EXPECT_EQ(flat.x, 0.0f);
    EXPECT_EQ(flat.y, -1.0f);
    CVec2 into{};
    MathNormalize2dTo(&into, CVec2{6, 8});
    EXPECT_FLOAT_EQ(into.x, 0.6f);
    EXPECT_FLOAT_EQ(into.y, 0.8f);
    CVec2 zero2{0, 0};
    MathNormalize2d(&zero2);
    EXPECT_EQ(zero2.x, 0.0f);

    CVec2 fast{};
    MathVec2Normalize(&fast, CVec2{3, 4});
    EXPECT_NEAR(fast.x, 0.6f, 0.005f);
    EXPECT_NEAR(fast.y, 0.8f, 0.005f);
}

TEST(Math, VectorsAndRects) {
    CVec2 sum{};
    MathVec2Add(&sum, CVec2{1, 2}, CVec2{3, 5});
    EXPECT_EQ(sum.x, 4.0f);
    EXPECT_EQ(sum.y, 7.0f);
    MathVec2Sub(&sum, CVec2{1, 2}, CVec2{3, 5});
    EXPECT_EQ(sum.x, -2.0f);
    EXPECT_EQ(sum.y, -3.0f);
    CVec3 diff{};
    MathVec3Sub(&diff, CVec3{1, 2, 3}, CVec3{1, 1, 1});
    EXPECT_EQ(diff.z, 2.0f);

    const float one = 1, two = 2, otherTwo = 2;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(&MathMaxFloat(one, two), &two);
    EXPECT_EQ(&MathMaxFloat(two, one), &two);
    EXPECT_EQ(&MathMaxFloat(two, otherTwo), &otherTwo); // ties give b
    EXPECT_EQ(&MathMinFloat(one, two), &one);
    EXPECT_EQ(&MathMinFloat(two, otherTwo), &otherTwo);
    EXPECT_EQ(&MathMaxFloat(one, nan), &nan);

    CRect rect{};
    MathRectFromPosDims(&rect, CVec2{10, 20}, CVec2{5, 7});
    EXPECT_EQ(rect.left, 10.0f);
    EXPECT_EQ(rect.top, 20.0f);
    EXPECT_EQ(rect.right, 15.0f);
    EXPECT_EQ(rect.bottom, 27.0f);
    EXPECT_TRUE(MathRectIsValid(rect));
    CVec2 dims{};
    MathRectGetDims(&dims, rect);
    EXPECT_EQ(dims.x, 5.0f);
    EXPECT_EQ(dims.y, 7.0f);
    EXPECT_TRUE(MathRectIsValid(CRect{1, 1, 1, 1}));
    EXPECT_FALSE(MathRectIsValid(CRect{2, 0, 1, 0}));
    EXPECT_FALSE(MathRectIsValid(CRect{0, 0, 0, nan}));
}

TEST(MathDeathTest, DimsOfInvalidRectAsserts) {
    CVec2 dims{};
    EXPECT_EXIT(MathRectGetDims(&dims, CRect{0, 5, 1, 4}), ::testing::ExitedWithCode(1),
                "MathRectIsValid\\(rect\\)");
}

TEST(Math, SegmentDistances) {
    struct Case {
        CVec3 p;
        CVec3 closest;
    };
    const CVec3 a{0, 0, 0}, b{4, 0, 0};
    const Case cases[] = {
        {{-1, 1, 0}, {0, 0, 0}},
        {{5, 1, 1}, {4, 0, 0}},
        {{1, 3, 0}, {1, 0, 0}},
        {{4, 2, 0}, {4, 0, 0}},
    };
    for (const Case& c : cases) {
        CVec3 out{};
        MathClosestPointOnSegment(&out, c.p, a, b);
        EXPECT_EQ(out.x, c.closest.x);
        EXPECT_EQ(out.y, c.closest.y);
        EXPECT_EQ(out.z, c.closest.z);
    }

    struct Case2d {
        CVec2 p;
        float distSq, t;
    };
    const Case2d cases2d[] = {
        {{2, 3}, 9, 0.5f},
        {{-3, 4}, 25, 0},
        {{6, 0}, 4, 1},
        {{1, 0}, 0, 0.25f},
    };
    for (const Case2d& c : cases2d) {
        float t = -1;
        EXPECT_EQ(MathPointSegmentDistSq(c.p, CVec2{0, 0}, CVec2{4, 0}, &t), c.distSq);
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(MathDistSqPointSegment2d(c.p, CVec2{0, 0}, CVec2{4, 0}), c.distSq);
    }
    float t = -1;
    EXPECT_EQ(MathPointSegmentDistSq(CVec2{3, 4}, CVec2{0, 0}, CVec2{0, 0}, &t), 25.0f);
    EXPECT_EQ(t, 0.0f);
}

TEST(Math, LineIntersections) {
    float s = 7, t = 7;
    EXPECT_FALSE(MathIntersectLines2d(CVec2{0, 0}, CVec2{1, 1}, CVec2{0, 1}, CVec2{2, 2}, &s, &t));
    EXPECT_EQ(s, 7.0f); // parallel lines write nothing
    EXPECT_EQ(t, 7.0f);
    ASSERT_TRUE(MathIntersectLines2d(CVec2{0, 0}, CVec2{2, 0}, CVec2{1, -1}, CVec2{0, 4}, &s, &t));
    EXPECT_EQ(s, 0.5f);
    EXPECT_EQ(t, 0.25f);

    struct Case {
        CVec2 pointA, dirA, pointB, dirB;
        bool crosses;
    };
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, -1}, {0, 2}, true},
        {{0, 0}, {2, 0}, {1, 1}, {0, -2}, true},  // the other orientation
        {{0, 0}, {2, 0}, {2, -1}, {0, 1}, true},  // touching at both ends
        {{0, 0}, {2, 0}, {3, -1}, {0, 2}, false}, // beyond segment A
        {{0, 0}, {2, 0}, {1, 1}, {0, 2}, false},  // beyond segment B
        {{0, 0}, {2, 0}, {0, 1}, {2, 0}, false},  // parallel
    };
    for (const Case& c : cases)
        EXPECT_EQ(MathSegmentsIntersect2d(c.pointA, c.dirA, c.pointB, c.dirB), c.crosses);
}

TEST(Math, CircleIntersections) {
    const CCircle unit{0, 0, 1};
    float t0 = 7, t1 = 7;
    ASSERT_TRUE(MathIntersectLineCircle2d(unit, CVec2{-2, 0}, CVec2{1, 0}, &t0, &t1));
    EXPECT_EQ(t0, 1.0f);
    EXPECT_EQ(t1, 3.0f);
    EXPECT_FALSE(MathIntersectLineCircle2d(unit, CVec2{-2, 2}, CVec2{1, 0}, &t0, &t1));
    EXPECT_FALSE(MathIntersectLineCircle2d(unit, CVec2{-2, 0}, CVec2{0, 0}, &t0, &t1));

    struct Case {
        CVec2 origin, dir;
        bool hits;
    };
    const Case cases[] = {
        {{-2, 0}, {4, 0}, true},    // enters and leaves
        {{-0.5f, 0}, {1, 0}, true}, // lies inside
        {{-3, 0}, {1, 0}, false},   // stops before the circle
        {{2, 0}, {1, 0}, false},    // starts behind it
        {{0, 0}, {3, 0}, true},     // leaves it
        {{-2, 5}, {4, 0}, false},   // misses the line
    };
    for (const Case& c : cases)
        EXPECT_EQ(MathIntersectSegmentCircle2d(unit, c.origin, c.dir, &t0, &t1), c.hits)
            << c.origin.x << "," << c.origin.y;
}

TEST(Math, PlaneFromPoints) {
    CPlane plane{};
    MathPlaneFromPoints(&plane, CVec3{0, 0, 5}, CVec3{1, 0, 5}, CVec3{0, 1, 5});
    EXPECT_EQ(plane.nx, 0.0f);
    EXPECT_EQ(plane.ny, 0.0f);
    EXPECT_EQ(plane.nz, 1.0f);
    EXPECT_EQ(plane.d, -5.0f);
    MathPlaneFromPoints(&plane, CVec3{0, 1, 5}, CVec3{1, 0, 5}, CVec3{0, 0, 5});
    EXPECT_EQ(plane.nz, -1.0f); // the winding decides the side
    EXPECT_EQ(plane.d, 5.0f);
}

} // namespace

TEST(Math, RectIntersect) {
    const float a[4] = {0, 0, 10, 5}, b[4] = {4, -2, 20, 3}, apart[4] = {12, 0, 14, 1};
    float out[4];
    EXPECT_EQ(RectIntersect(out, a, b), out);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[3], 3);
    RectIntersect(out, a, apart);
    EXPECT_GT(out[0], out[2]) << "no emptiness test: the caller sees x1 < x0";
}

TEST(Math, SmallVectorHelpers) {
    const float v[3] = {3, 0, 4};
    float unit[3];
    EXPECT_EQ(Vec3Normalize(unit, v), unit);
    EXPECT_NEAR(unit[0], 0.6f, 0.005f);
    EXPECT_NEAR(unit[2], 0.8f, 0.005f);
    EXPECT_EQ(MathVec3LengthSq(v), 25);
    const float a[2] = {1, 2}, b[2] = {3, -2};
    float mid[2];
    Vec2Lerp(mid, a, b, 0.25f);
    EXPECT_EQ(mid[0], 1.5f);
    EXPECT_EQ(mid[1], 1.0f);
}

TEST(Math, SpringsStepTowardsTheTarget) {
    // T = 1, dt = 0.5: w = 2, x = 1, k = 1 / (8 / 3) = 0.375; d = -1, t = 0.5 (0 - 2) = -1;
    // c = 1 + 0.375 (-1 - 1) = 0.25, v = 0.375 (0 + 2) = 0.75.
    UiSpring1 one = {1, 0, 1, 0};
    UiSpring1Step(&one, 0.5f);
    EXPECT_FLOAT_EQ(one.current, 0.25f);
    EXPECT_FLOAT_EQ(one.velocity, 0.75f);
    UiSpring1Step(&one, 0);
    EXPECT_FLOAT_EQ(one.current, 0.25f) << "no time, no move";
    UiSpring2 two = {1, {0, 2}, {1, 2}, {0, 0}};
    UiSpring2Step(&two, 0.5f);
    EXPECT_FLOAT_EQ(two.current[0], 0.25f);
    EXPECT_FLOAT_EQ(two.current[1], 2.0f) << "a component at its target stays";
    UiSpring3 three = {1, {0, 0, 4}, {1, 1, 0}, {0, 0, 0}};
    for (int i = 0; i < 200; ++i)
        UiSpring3Step(&three, 0.05f);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(three.current[c], three.target[c], 1e-4f) << "settles, component " << c;
}

TEST(Math, SpringsRestAtTheirTargetScaleWithTheirSmoothingAndNeverOvershootFromRest) {
    UiSpring1 resting = {0.3f, 5, 5, 0};
    UiSpring1Step(&resting, 0.1f);
    EXPECT_EQ(resting.current, 5.0f);
    EXPECT_EQ(resting.velocity, 0.0f);

    // Twice the smoothing time: the same path in twice the time, at half the speed.
    UiSpring1 quick = {1, 0, 10, 0};
    UiSpring1 slow = {2, 0, 10, 0};
    for (int i = 0; i < 8; ++i) {
        UiSpring1Step(&quick, 0.1f);
        UiSpring1Step(&slow, 0.2f);
        EXPECT_FLOAT_EQ(slow.current, quick.current) << "step " << i;
        EXPECT_FLOAT_EQ(slow.velocity * 2, quick.velocity) << "step " << i;
    }

    // A long frame from rest closes most of the gap without passing the target.
    for (float dt : {1.0f, 10.0f, 100.0f}) {
        UiSpring1 jump = {1, 0, 10, 0};
        UiSpring1Step(&jump, dt);
        EXPECT_GT(jump.current, 5.0f) << "dt " << dt;
        EXPECT_LE(jump.current, 10.0f) << "dt " << dt;
    }
}

TEST(Math, RotateAxisAngle) {
    // A quarter turn about z takes x to y; the part along the axis stays.
    const float z[3] = {0, 0, 1}, v[3] = {1, 0, 2};
    float out[3];
    Vec3RotateAxisAngle(out, v, z, 1.5707964f);
    EXPECT_NEAR(out[0], 0, 1e-6f);
    EXPECT_NEAR(out[1], 1, 1e-6f);
    EXPECT_NEAR(out[2], 2, 1e-6f);
    // A third of a turn about the diagonal cycles the axes; in place.
    const float d = 0.57735027f, diag[3] = {d, d, d};
    float w[3] = {1, 0, 0};
    Vec3RotateAxisAngle(w, w, diag, 2.0943951f);
    EXPECT_NEAR(w[0], 0, 1e-5f);
    EXPECT_NEAR(w[1], 1, 1e-5f);
    EXPECT_NEAR(w[2], 0, 1e-5f);
}

TEST(Math, TheThreePointCurvePassesThroughItsMiddleAndLastPoints) {
    const float p0[3] = {-4, 2, 8}, p1[3] = {1, -3, 5}, p2[3] = {6, 7, -2};
    struct Case {
        float t;
        float expected[3];
    } cases[] = {
        {0, {1, -3, 5}},
        {1, {6, 7, -2}},
        // t = 0.5: w0 = -0.09375, w1 = 0.6875, w2 = 0.40625.
        {0.5f,
         {-0.09375f * -4 + 0.6875f * 1 + 0.40625f * 6, -0.09375f * 2 + 0.6875f * -3 + 0.40625f * 7,
          -0.09375f * 8 + 0.6875f * 5 + 0.40625f * -2}},
    };
    for (const Case& c : cases) {
        float out[3];
        EXPECT_EQ(CurveQuadWeights(c.t, p0, p1, p2, out), out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-5f) << "t " << c.t << " component " << i;
    }
}
