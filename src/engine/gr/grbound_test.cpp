#include "engine/gr/grbound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

TEST(GrBound, Construction) {
    const float points[2][3] = {{0, 0, 0}, {2, 4, 4}};
    GrBound bound;
    GrBoundFromPoints(&bound, 2, points, sizeof(points[0]));
    EXPECT_EQ(bound.center[1], 2);
    EXPECT_EQ(bound.m_boxExtent[2], 2);
    EXPECT_NEAR(bound.m_sphereRadius, 3, 0.02f);

    const float sphere[1][4] = {{0, 0, 0, 1}};
    GrBoundFromSpheres(&bound, 1, sphere);
    EXPECT_EQ(bound.m_boxExtent[0], 1);
    EXPECT_NEAR(bound.m_sphereRadius, std::sqrt(3.0f), 0.01f) << "the half diagonal";

    const float min[3] = {-1, -2, -3}, max[3] = {1, 2, 3};
    GrBoundFromBox(&bound, min, max);
    EXPECT_EQ(bound.m_boxExtent[2], 3);
    const float inside[3] = {0, 1, 2}, insideMax[3] = {5, 5, 5};
    const float apart[3] = {1, 2, 3}, apartMax[3] = {4, 4, 4};
    EXPECT_EQ(GrBoundOverlapsBox(&bound, inside, insideMax), 1u);
    EXPECT_EQ(GrBoundOverlapsBox(&bound, apart, apartMax), 0u) << "touching is not overlapping";

    GrBoundFromPoints(&bound, 0, nullptr, 12);
    EXPECT_EQ(bound.m_sphereRadius, 0);
    const float broken[2][3] = {{NAN, 1, 1}, {0, 0, 0}};
    GrBoundFromPoints(&bound, 2, broken, sizeof(broken[0]));
    EXPECT_EQ(bound.m_sphereRadius, 0) << "content with a NaN gives the empty bound";
}

TEST(GrBound, RaysAndCones) {
    const float sphere[4] = {0, 0, 10, 2}, origin[3] = {0, 0, 0}, ahead[3] = {0, 0, 1};
    const float back[3] = {0, 0, -1}, aside[3] = {1, 0, 0};
    EXPECT_NEAR(GrSphereRayEntry(sphere, origin, ahead), 8, 0.05f);
    EXPECT_EQ(GrSphereRayEntry(sphere, origin, back), INF) << "wholly behind";
    const float inside[3] = {0, 0, 9};
    EXPECT_EQ(GrSphereRayEntry(sphere, inside, back), 0) << "the origin inside";
    EXPECT_EQ(GrSphereTestCone(sphere, origin, aside, 0), 0u);
    EXPECT_EQ(GrSphereTestCone(sphere, origin, aside, 1.1f), 0u) << "behind the origin";
    const float near[4] = {3, 0, 10, 2};
    EXPECT_EQ(GrSphereTestCone(near, origin, ahead, 0), 0u) << "slope 0: a cylinder of radius r";
    EXPECT_EQ(GrSphereTestCone(near, origin, ahead, 0.11f), 1u);
}

TEST(GrBound, FrustumTest) {
    // The frustum of a window (-1, -1, 1, 1) at depth 10 seen from the origin.
    const float s = 1 / std::sqrt(101.0f);
    const float planes[5][4] = {{-10 * s, 0, -s, 0},
                                {0, -10 * s, -s, 0},
                                {10 * s, 0, -s, 0},
                                {0, 10 * s, -s, 0},
                                {0, 0, 1, -10}};
    const float length = 10 - 10.0f / 1024;
    struct Case {
        float min[3], max[3];
        uint32_t visible;
        const char* what;
    } cases[] = {
        {{-0.1f, -0.1f, 4.9f}, {0.1f, 0.1f, 5.1f}, 1, "in the middle"},
        {{-0.1f, -0.1f, 10.5f}, {0.1f, 0.1f, 10.7f}, 0, "beyond the far plane"},
        {{3, -0.1f, 4.9f}, {3.2f, 0.1f, 5.1f}, 0, "off to the side"},
        {{0.45f, -0.05f, 4.5f}, {0.6f, 0.05f, 4.6f}, 1, "across a side plane"},
    };
    for (const Case& c : cases) {
        GrBound bound;
        GrBoundFromBox(&bound, c.min, c.max);
        float key = -1;
        EXPECT_EQ(GrBoundTestFrustum(&bound, planes, length, 0, nullptr, &key), c.visible)
            << c.what;
        if (c.visible)
            EXPECT_GT(key, 0.4f) << c.what;
        else
            EXPECT_EQ(key, 0) << c.what;
    }

    // A flat box whose sphere straddles the side plane x = 0.1 z while the box stays out.
    const float flatMin[3] = {0.9f, -1.2f, 5}, flatMax[3] = {1.1f, 1.2f, 5.01f};
    GrBound flat;
    GrBoundFromBox(&flat, flatMin, flatMax);
    float key;
    EXPECT_EQ(GrBoundTestFrustum(&flat, planes, length, 0, nullptr, &key), 0u) << "box step";

    // Depth keys grow from about 1/1024 at the near plane to about 1 at the far plane.
    const float nearMin[3] = {-0.01f, -0.01f, 0}, nearMax[3] = {0.01f, 0.01f, 0.02f};
    GrBound close;
    GrBoundFromBox(&close, nearMin, nearMax);
    ASSERT_EQ(GrBoundTestFrustum(&close, planes, length, 0, nullptr, &key), 1u);
    EXPECT_LT(key, 0.01f);

    // An occluder between the eye and the bound hides it.
    const float occluders[5][4] = {
        {0, 0, -1, 3}, {-1, 0, 0, -2}, {1, 0, 0, -2}, {0, -1, 0, -2}, {0, 1, 0, -2}};
    GrBound middle;
    GrBoundFromBox(&middle, cases[0].min, cases[0].max);
    EXPECT_EQ(GrBoundTestFrustum(&middle, planes, length, 5, occluders, &key), 0u);
}

} // namespace
