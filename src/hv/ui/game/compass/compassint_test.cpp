/*
 * Checks the compass's geometry, flag lookups and quad indices against numbers worked out by hand.
 * Mapping tests send points through a function and back through its inverse, then pin a few
 * directions so that two matching sign errors can't cancel out. The quad test runs on a recorded
 * graphics fixture and reads the index buffer straight from the dynaset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "hv/ui/game/compass/compass.h"
#include "hv/ui/game/compass/compassint.h"

#include "base/rtl/handle.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grtest.h"

namespace {

TEST(Compass, MeasureKeepsTheAspectAndPaintSplitsDiscAndRing) {
    // The expected sizes keep 200 to 220, so whichever side is too long is cut and the other one
    // stays.
    const struct {
        FramePoint requested, measured;
    } CASES[] = {
        {{200, 300}, {200, 220}}, // too tall: the height shrinks
        {{300, 220}, {200, 220}}, // too wide: the width shrinks
        {{200, 220}, {200, 220}},
    };
    for (const auto& c : CASES) {
        const FramePoint m = CompassMeasure(c.requested);
        EXPECT_NEAR(m.x, c.measured.x, 1e-3) << c.requested.x << " x " << c.requested.y;
        EXPECT_NEAR(m.y, c.measured.y, 1e-3) << c.requested.x << " x " << c.requested.y;
    }
    // With y growing upward, the disc's square takes the top 200 of the 220 units and the ring's
    // the bottom 200, so the two overlap from 20 to 200.
    const CompassLayout layout = CompassLayoutFor(200, 220);
    EXPECT_NEAR(layout.disc.x0, 0, 1e-3);
    EXPECT_NEAR(layout.disc.y0, 20, 1e-3);
    EXPECT_NEAR(layout.disc.x1, 200, 1e-3);
    EXPECT_NEAR(layout.disc.y1, 220, 1e-3);
    EXPECT_NEAR(layout.ring, 200, 1e-3) << "the flag ring's square is the lower {0, 0, 200, 200}";
}

TEST(Compass, WorldMappingAndItsInverseAgreeLockedAndTurned) {
    const CompassVec centre = {1000, -2000};
    // Each up vector has length 1, as 0.6 and 0.8 do (0.36 + 0.64), because the inverse holds only
    // for unit vectors.
    const CompassVec ups[] = {{0, 1}, {1, 0}, {0.6f, 0.8f}, {-0.8f, -0.6f}};
    for (const CompassVec up : ups) {
        for (const CompassVec world :
             {CompassVec{1000, 2500}, CompassVec{-3000, -2000}, CompassVec{3500, 1000}}) {
            const CompassVec n = CompassWorldToDisc(centre, up, world);
            const CompassVec back = CompassDiscToWorld(centre, up, n);
            // Half a world unit leaves room for float rounding in the two scalings, and is tiny
            // beside the 4500 units of the range.
            EXPECT_NEAR(back.x, world.x, 0.5f) << up.x << "," << up.y;
            EXPECT_NEAR(back.y, world.y, 0.5f) << up.x << "," << up.y;
        }
    }
    // Locked north: 4500 units north is the top of the rim; turned east-up it is the left.
    CompassVec n = CompassWorldToDisc({0, 0}, {0, 1}, {0, 4500});
    EXPECT_NEAR(n.x, 0, 1e-5);
    EXPECT_NEAR(n.y, COMPASS_DISC_RADIUS, 1e-5);
    n = CompassWorldToDisc({0, 0}, {1, 0}, {0, 4500});
    EXPECT_NEAR(n.x, -COMPASS_DISC_RADIUS, 1e-5);
    EXPECT_NEAR(n.y, 0, 1e-5);
    n = CompassWorldToDisc({0, 0}, {1, 0}, {4500, 0});
    EXPECT_NEAR(n.y, COMPASS_DISC_RADIUS, 1e-5) << "the view direction points up";
}

TEST(Compass, DiscTestAndClientNormalisation) {
    // The rim lies 0.40625 * 200 = 81.25 units from the centre, so 81.2 and 81.3 fall on either
    // side of it.
    const CompassRect rect = {0, 20, 200, 220};
    const struct {
        CompassVec client;
        bool onDisc;
    } CASES[] = {
        {{100, 120}, true},          // the centre
        {{100 + 81.2f, 120}, true},  // just inside the rim (0.406 of 200)
        {{100 + 81.3f, 120}, false}, // just outside
        {{2, 22}, false},            // a corner of the square
        {{100, 120 - 81.2f}, true},
    };
    for (const auto& c : CASES)
        EXPECT_EQ(CompassOnDisc(CompassNormalise(rect, c.client)), c.onDisc)
            << c.client.x << "," << c.client.y;
    const CompassVec back = CompassNormalToClient(rect, CompassNormalise(rect, {37, 150}));
    EXPECT_NEAR(back.x, 37, 1e-4);
    EXPECT_NEAR(back.y, 150, 1e-4);
}

TEST(Compass, ClampPullsOntoTheCircleInTheSameDirection) {
    // The length is 5, so the scale is 0.375 / 5 = 0.075 and (3, 4) becomes (0.225, 0.3).
    const CompassVec n = CompassClampToRadius({3, 4}, 0.375f);
    EXPECT_NEAR(n.x, 0.225f, 1e-6);
    EXPECT_NEAR(n.y, 0.3f, 1e-6);
    const CompassVec inside = CompassClampToRadius({0.1f, 0.1f}, 0.375f);
    // Exact comparison is right here: a point inside the circle is returned as it came, without
    // any arithmetic.
    EXPECT_EQ(inside.x, 0.1f);
    EXPECT_EQ(inside.y, 0.1f);
}

TEST(Compass, FlagIndicesAreTheAgentViewsWithNoneBeyond) {
    for (uint32_t flag = 0; flag < AI_COMMAND_FLAGS; ++flag) {
        EXPECT_EQ(CompassFlagToAvFlag(flag), flag);
        EXPECT_EQ(CompassAvFlagToFlag(flag), flag);
    }
    // 8 is the first index past the table, and the largest unsigned value checks that the range
    // test comes before the lookup.
    EXPECT_EQ(CompassFlagToAvFlag(8), COMPASS_FLAG_NONE);
    EXPECT_EQ(CompassAvFlagToFlag(0xFFFFFFFF), COMPASS_FLAG_NONE);
}

// Quads are numbered with 16-bit indices: every quad drawn takes its own four corners, and
// quads past the last one those indices reach are left out instead of borrowing the corners
// of the first ones.
class CompassQuads : public GrRecorded {};

TEST_F(CompassQuads, EachDrawnQuadTakesItsOwnCornersUpToWhatIndicesReach) {
    HGrDynaset set = GrDynasetCreate(COMPASS_VERTEX_FVF, 0);
    ASSERT_TRUE(set);
    // One set is refilled throughout. The counts straddle the limit: the last full one, one quad
    // more, and 20,000 quads with 80,000 corners.
    for (const uint32_t quads : {1u, 3u, COMPASS_MAX_QUADS, COMPASS_MAX_QUADS + 1, 20'000u}) {
        SCOPED_TRACE(quads);
        std::vector<CompassVertex> vertices(size_t(quads) * 4);
        CompassFillQuads(set, vertices.data(), uint32_t(vertices.size()));
        const TArray<uint16_t>& index = IGrDynasetFromHandle(set)->m_index;
        const uint32_t drawn = std::min(quads, COMPASS_MAX_QUADS);
        ASSERT_EQ(index.Count(), drawn * 6);
        constexpr uint32_t CORNER[6] = {0, 1, 2, 2, 1, 3};
        for (uint32_t i = 0; i < index.Count(); ++i)
            ASSERT_EQ(index[i], i / 6 * 4 + CORNER[i % 6]) << "index " << i;
    }
    HandleClose(set);
}

} // namespace
