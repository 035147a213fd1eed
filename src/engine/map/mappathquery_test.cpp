// The map's path queries over pathgen data: travel distances, walks and paths, and the same
// queries of the current map routed to the outside library when it holds a mesh.
#include "engine/map/maptest.h"

#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathtest.h"
#include "engine/map/pathengine/petest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pathtest::Load;

// A room along the bottom (0..500 x 0..100) and a corridor up its left end (0..100 x 100..500).
const char* const ELL = "map\nband 0 100\ntrap 0 500 0 500\nband 100 500\ntrap 0 100 0 100\n";
// The map rectangle handed to the path functions lies well outside the shape above, so its edges
// do not affect the results.
const float RECT[4] = {-1000, -1000, 1000, 1000};

// An offset that lives to the end of the full expression.
struct Offset {
    Offset(float x, float y) : xy{x, y} {}
    // The pointer leads into this object, so a temporary may be passed straight to a call, but the
    // pointer must not be kept after it.
    operator const float*() const { return xy; }
    float xy[2];
};

float Length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

TEST(MapPathQuery, TravelDistancesFollowTheWaypointsUpToTheLimit) {
    const pathtest::PathPtr ell = Load(ELL);
    const MapPos foot = {450, 50, 0, 0}, head = {50, 450, 0, 0};
    // The two legs are equal, about 353.6 each, so the way round is about 707.1 against 565.7 for
    // the straight line.
    const float around = Length(350, 50) + Length(50, 350); // by the inner corner (100, 100)
    struct Case {
        const char* what;
        MapPos a, b;
        float limit;
        bool straight;
        float expected;
    } cases[] = {
        {"round the corner", foot, head, 5000, false, around},
        {"the other order", head, foot, 5000, false, around},
        {"forced straight", foot, head, 5000, true, Length(400, 400)},
        {"beyond the limit", foot, head, 100, false, 101},
        {"0.9 apart: no search", {10, 10, 0, 0}, {10.9f, 10, 0, 0}, 5000, false, 0.9f},
        {"nowhere to go", foot, {2000, 2000, 0, 0}, 300, false, 301},
    };
    // The tolerance is relative: about 7 units for the 707 round the corner, but 0.009 for the
    // points 0.9 apart.
    for (const Case& c : cases)
        EXPECT_NEAR(MapPathTravelDistance(ell.get(), c.a, c.b, c.limit, c.straight), c.expected,
                    c.expected * 0.01f)
            << c.what;
    EXPECT_NEAR(MapPathTravelDistance(nullptr, {0, 0, 0, 0}, {0, 0.9f, 0, 0}, 5, false), 0.9f,
                0.01f)
        << "near points need no path data";
    // Without path data the answer is limit + 1 with no square root taken, so exact equality can
    // be asked for.
    EXPECT_EQ(MapPathTravelDistance(nullptr, foot, head, 5, false), 6.0f) << "no path data";
}

TEST(MapPathQuery, PathsTryTheStraightWalkBeforeTheSearch) {
    const pathtest::PathPtr ell = Load(ELL);
    MapPos out[8];
    unsigned count = 0;
    // The start carries word 7 and the goals word 9, so the word in the output tells which of the
    // two was copied.
    const MapPos start = {450, 50, 0, 7};
    MapPathFindPath(ell.get(), RECT, start, {450.0001f, 50, 0, 9}, 5000, 8, &count, out);
    ASSERT_EQ(count, 1u) << "a goal where the path starts is the whole path";
    EXPECT_EQ(out[0].word, 9u);

    // The line rises by just 10 over 400 units and stays inside the room, so nothing stops the
    // straight walk.
    MapPathFindPath(ell.get(), RECT, start, {50, 60, 0, 9}, 5000, 8, &count, out);
    ASSERT_EQ(count, 1u) << "along the room the straight walk reaches the goal";
    EXPECT_EQ(out[0].x, 50.0f);
    EXPECT_EQ(out[0].word, 9u) << "the goal ends the path, all four words";

    // The straight line would reach the room's upper edge, y = 100, at x = 400, far right of the
    // corridor that ends at x = 100.
    MapPathFindPath(ell.get(), RECT, start, {50, 450, 0, 9}, 5000, 8, &count, out);
    ASSERT_EQ(count, 2u) << "a wall in the way: the search goes round the corner";
    EXPECT_NEAR(out[0].x, 100, 0.01f);
    EXPECT_NEAR(out[0].y, 100, 0.01f);

    MapPathWalkDirect(ell.get(), start, Offset(0, 0), 0, 8, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(out[0].word, 7u) << "no offset: the start alone";
    // The walk is asked for 300.5 units, so it may end at 149.5 instead of 150; the tolerance of 1
    // allows for that.
    MapPathWalkDirect(ell.get(), start, Offset(-300, 0), 0, 8, &count, out);
    ASSERT_GE(count, 1u);
    EXPECT_NEAR(out[count - 1].x, 150, 1) << "an open walk ends at start + offset";
}

// The current map's queries with the outside library's mesh put in the map's bridge.
class MapPathEngine : public maptest::ArchiveTest {
protected:
    void SetUp() override {
        maptest::ArchiveTest::SetUp();
        const maptest::Bytes file = maptest::MinimalMap(MAP_STAGE_BLOAT).Save();
        WriteStream(0x6102, 0, file);
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(0x6102, name);
        ASSERT_TRUE(MapCreate(name, nullptr, 0));
        Map* map = MapGetCurrent();
        // The map owns its bridge: the one made by MapCreate is destroyed before the pointer is
        // overwritten, and release() hands the new one to the map.
        PathEngineDestroy(map->pathEngine);
        map->pathEngine = petest::Loaded().release();
        ASSERT_TRUE(PathEngineIsLoaded(map->pathEngine));
    }
    void TearDown() override {
        // The map goes first, while the archive set up by the base class is still there.
        MapDestroyCurrent();
        maptest::ArchiveTest::TearDown();
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so it outlives the
    // mesh loaded through it.
    petest::FakeLibrary library;
};

TEST_F(MapPathEngine, WalksPathsAndHeightsComeFromTheLibrary) {
    MapPos out[8];
    unsigned count = 0;
    MapWalkDirect({0, 0, 0, 0}, Offset(100, 40), 0, 8, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(out[0].x, 100.0f) << "the offset is the library's motion";
    EXPECT_EQ(out[0].y, 40.0f);
    MapWalkDirect({1000, 0, 0, 0}, Offset(-1000, 0), 1, 8, &count, out);
    ASSERT_EQ(count, 1u) << "single step: the contact with the wall only";
    EXPECT_GT(out[0].x, 450.0f);
    EXPECT_LT(out[0].x, 1000.0f);

    // The goal is 400 across and 300 up, 500 units away, against a maximum distance of 5; a limit
    // that was applied would leave no path.
    MapFindPath({-100, -100, 0, 0}, {300, 200, 0, 0}, 5, 8, &count, out);
    ASSERT_EQ(count, 3u) << "the library's path, the distance limit not passed on";
    EXPECT_EQ(out[1].x, 0.0f);
    // This goal is answered before the library is asked, which is why word 4 survives; points
    // copied from the library get word 0.
    MapFindPath({-100, -100, 0, 0}, {-100, -100.0001f, 0, 4}, 5, 8, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(out[0].word, 4u);

    float z = 0, normal[3] = {};
    EXPECT_TRUE(MapQueryAltitude({10, 20, 0, 0}, 5, &z, normal));
    EXPECT_EQ(z, -50.0f) << "the negated mesh height";
    // Up is negative z, so a normal that points straight up has -1 here.
    EXPECT_EQ(normal[2], -1.0f);
}

} // namespace
