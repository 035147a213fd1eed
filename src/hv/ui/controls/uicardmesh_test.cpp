/*
 * Pins the card frame's vertex and index tables to known numbers, then the lifetime of the model
 * that the cards share. The table tests read constant data: counts and extents by corner group,
 * the sorting of triangles by the groups they touch, and a few rows compared exactly. The glow
 * falloff is sampled at four points. The last test creates and releases cards and follows their
 * count, which outlives a single test, so it has to start from zero.
 */
#include "hv/ui/controls/uicardmesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grtest.h"

namespace uicardmesh_test {

namespace {

struct Range {
    // Starts inside out, so the first value added becomes both the low and the high.
    float low = 1e9f, high = -1e9f;
    void Add(float value) { low = std::min(low, value), high = std::max(high, value); }
};

TEST(UiCardMesh, CornerGroupsHoldTheirCountsAndExtents) {
    // The rows stand in the order of the group numbers, 0 to 3, because the loop below indexes
    // them by group; 49 + 49 + 43 + 43 makes the 184 vertices.
    struct Case {
        uint32_t vertices;
        float x0, x1, y0, y1, u0, u1, v0, v1;
    } cases[UI_CARD_FRAME_GROUPS] = {
        {49, -0.194581f, -0.091260f, 0.091166f, 0.194156f, 0.000500f, 0.312312f, 0.687251f,
         0.999501f},
        {49, 0.091256f, 0.194595f, 0.091153f, 0.194055f, 0.687656f, 0.999501f, 0.687368f,
         0.999500f},
        {43, -0.194579f, -0.091260f, -0.193279f, -0.091253f, 0.000505f, 0.312312f, 0.000500f,
         0.312544f},
        {43, 0.091217f, 0.194593f, -0.193279f, -0.091253f, 0.687576f, 0.999319f, 0.000500f,
         0.312544f},
    };
    uint32_t counts[UI_CARD_FRAME_GROUPS] = {};
    Range x[4], y[4], u[4], v[4], z;
    for (const UiCardMeshVertex& vertex : s_cardFrameVertices) {
        // Stops the test here, since g indexes arrays of four below.
        ASSERT_LT(vertex.group, UI_CARD_FRAME_GROUPS);
        const uint32_t g = vertex.group;
        ++counts[g];
        x[g].Add(vertex.position[0]);
        y[g].Add(vertex.position[1]);
        z.Add(vertex.position[2]);
        u[g].Add(vertex.uv[0]);
        v[g].Add(vertex.uv[1]);
    }
    constexpr float E = 2e-6f; // the table's six decimals
    for (uint32_t g = 0; g < UI_CARD_FRAME_GROUPS; ++g) {
        const Case& c = cases[g];
        EXPECT_EQ(counts[g], c.vertices) << "group " << g;
        EXPECT_NEAR(x[g].low, c.x0, E) << "group " << g;
        EXPECT_NEAR(x[g].high, c.x1, E) << "group " << g;
        EXPECT_NEAR(y[g].low, c.y0, E) << "group " << g;
        EXPECT_NEAR(y[g].high, c.y1, E) << "group " << g;
        EXPECT_NEAR(u[g].low, c.u0, E) << "group " << g;
        EXPECT_NEAR(u[g].high, c.u1, E) << "group " << g;
        EXPECT_NEAR(v[g].low, c.v0, E) << "group " << g;
        EXPECT_NEAR(v[g].high, c.v1, E) << "group " << g;
    }
    EXPECT_NEAR(z.low, -0.019121f, E) << "a thin frame";
    EXPECT_NEAR(z.high, 0.015947f, E);
    // The groups are interleaved in the array, not stored one after another.
    EXPECT_EQ(s_cardFrameVertices[0].group, 3u);
    EXPECT_EQ(s_cardFrameVertices[5].group, 0u);
}

// Triangles by the set of corner groups they touch: 78, 78, 66 and 66 inside the corners, 12
// for each neighbouring pair, and two that fill the centre.
TEST(UiCardMesh, TrianglesJoinNeighbouringCornersAndFillTheCentre) {
    std::map<std::set<uint32_t>, uint32_t> classes;
    std::vector<bool> used(UI_CARD_FRAME_VERTICES);
    // 1014 / 3 = 338 triangles, the sum of the classes wanted: 78 + 78 + 66 + 66 inside the
    // corners, 4 x 12 joining them and 2 in the centre.
    for (uint32_t t = 0; t < UI_CARD_FRAME_INDICES / 3; ++t) {
        const uint16_t* i = &s_cardFrameIndices[3 * t];
        // Checked before the indices are used to read the vertex table.
        ASSERT_TRUE(i[0] < UI_CARD_FRAME_VERTICES && i[1] < UI_CARD_FRAME_VERTICES &&
                    i[2] < UI_CARD_FRAME_VERTICES)
            << "triangle " << t;
        EXPECT_TRUE(i[0] != i[1] && i[1] != i[2] && i[0] != i[2]) << "triangle " << t;
        const float* a = s_cardFrameVertices[i[0]].position;
        const float* b = s_cardFrameVertices[i[1]].position;
        const float* c = s_cardFrameVertices[i[2]].position;
        // Twice the signed area in the x, y plane: negative for clockwise corners with y up, zero
        // for a degenerate triangle, so one comparison catches both.
        const float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_LT(area, 0) << "triangle " << t << ": degenerate or wound the other way";
        // The set drops repeats: corners in groups 0, 0, 1 count under {0, 1}, and a triangle
        // within one piece under a single number.
        std::set<uint32_t> groups;
        for (int k = 0; k < 3; ++k) {
            groups.insert(s_cardFrameVertices[i[k]].group);
            used[i[k]] = true;
        }
        ++classes[groups];
    }
    const std::map<std::set<uint32_t>, uint32_t> want = {
        {{0}, 78},    {{1}, 78},    {{2}, 66},    {{3}, 66},      {{0, 1}, 12},
        {{0, 2}, 12}, {{1, 3}, 12}, {{2, 3}, 12}, {{0, 1, 2}, 1}, {{1, 2, 3}, 1},
    };
    EXPECT_EQ(classes, want);
    EXPECT_EQ(std::count(used.begin(), used.end(), true), int(UI_CARD_FRAME_VERTICES))
        << "every vertex is used";
}

TEST(UiCardMesh, TellingRowsAreExact) {
    const UiCardMeshVertex& v0 = s_cardFrameVertices[0];
    const float p0[3] = {0.0912178f, -0.193279f, -0.00021166f};
    const float n0[3] = {5.88242e-07f, 0.286294f, -0.958142f};
    const UiCardMeshVertex& v5 = s_cardFrameVertices[5];
    const float p5[3] = {-0.183533f, 0.0912544f, -0.000211639f};
    const float n5[3] = {-0.991568f, 0.116543f, -0.056658f};
    for (int i = 0; i < 3; ++i) {
        // No tolerance here, unlike the extents above: the table must hold these very floats.
        EXPECT_EQ(v0.position[i], p0[i]);
        EXPECT_EQ(v0.normal[i], n0[i]);
        EXPECT_EQ(v5.position[i], p5[i]);
        EXPECT_EQ(v5.normal[i], n5[i]);
    }
    EXPECT_EQ(v0.uv[0], 0.687577f);
    EXPECT_EQ(v0.uv[1], 0.102973f);
    EXPECT_EQ(v5.uv[0], 0.116072f);
    EXPECT_EQ(v5.uv[1], 0.687433f);
    const std::vector<uint16_t> first(s_cardFrameIndices, s_cardFrameIndices + 12);
    EXPECT_EQ(first, (std::vector<uint16_t>{8, 9, 1, 1, 0, 8, 1, 9, 20, 20, 21, 1}));
}

TEST(UiCardMesh, TheGlowFallsOffFromTheMiddle) {
    // Column 16 maps to 2 (16 / 32 - 0.5) = 0 and column 0 to -1; the corner (-1, -1) lies farther
    // out than the edge and must still give 0.
    EXPECT_EQ(UiCardGlowFalloff(16, 16), 200) << "the middle";
    EXPECT_EQ(UiCardGlowFalloff(0, 0), 0) << "a corner";
    EXPECT_EQ(UiCardGlowFalloff(0, 16), 0) << "the edge";
    // x = 2 (24 / 32 - 0.5) = 0.5: 200 x 0.25.
    EXPECT_EQ(UiCardGlowFalloff(24, 16), 50);
}

class UiCardMeshModel : public GrRecorded {};

// The first card makes the shared model, the last one released closes it, and the next card
// makes it anew.
TEST_F(UiCardMeshModel, TheSharedModelLivesFromTheFirstCardToTheLast) {
    // The later counts are absolute, so a card left alive by another test would upset them.
    ASSERT_EQ(UiCardCount(), 0u);
    EXPECT_FALSE(UiCardHasSharedModel());
    HandleRec* first = UiCardInit();
    HandleRec* second = UiCardInit();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "each card has its own instance";
    EXPECT_EQ(UiCardCount(), 2u);
    EXPECT_TRUE(UiCardHasSharedModel());
    UiCardPlaceCorners(first, -1, 1, 1, -1);
    // The first card goes first, to show that the shared model hangs on the count and not on the
    // card that made it.
    UiCardRelease(first);
    EXPECT_TRUE(UiCardHasSharedModel()) << "one card is still alive";
    UiCardRelease(second);
    EXPECT_EQ(UiCardCount(), 0u);
    EXPECT_FALSE(UiCardHasSharedModel());
    HandleRec* again = UiCardInit();
    EXPECT_TRUE(UiCardHasSharedModel());
    UiCardRelease(again);
    EXPECT_FALSE(UiCardHasSharedModel());
}

} // namespace

} // namespace uicardmesh_test
