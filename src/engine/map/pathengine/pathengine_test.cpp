// The bridge over a fake library registered in the module table: loading, positions and
// heights, paths, and straight walks that stop at an edge and slide along it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/logtest.h"
#include "engine/map/pathengine/petest.h"

namespace pathengine_test {

using namespace petest;

// Drives the bridge through its functions against the fake library and checks both the answers and
// what the fake noted in s_record. Constructing a FakeLibrary registers the module and clears the
// record, so it comes before the bridge in each test. Being declared first, it also outlives the
// bridge, which is then released while the module is still registered. The path and walk tests run
// a table of cases over one bridge.
PathPos At(float x, float y) {
    return {x, y, 0, nullptr};
}

std::vector<std::pair<float, float>> Points(uint32_t count, const PathPos* points) {
    std::vector<std::pair<float, float>> xy;
    for (uint32_t i = 0; i < count; ++i)
        xy.push_back({points[i].x, points[i].y});
    return xy;
}

TEST(PathEngineBridge, WithoutTheLibraryOrItsEntryTheBridgeStaysEmpty) {
    // Null stands for no module at all; "#2" registers the module but without the entry "#1" that
    // the bridge needs.
    const char* const entries[] = {nullptr, "#2"};
    for (const char* entry : entries) {
        SCOPED_TRACE(entry ? entry : "no library");
        std::unique_ptr<FakeLibrary> library(entry ? new FakeLibrary(entry) : nullptr);
        BridgePtr bridge(PathEngineCreateFromData(sizeof(MESH), MESH));
        ASSERT_NE(bridge, nullptr) << "no library: the mesh bytes are kept, nothing loads";
        EXPECT_FALSE(PathEngineIsLoaded(bridge.get()));
        EXPECT_EQ(PathEngineGetDataSize(bridge.get()), sizeof(MESH));
        // Starts at 1, and the count below at 9, so that the zeroes expected afterwards prove the
        // calls wrote them on failure.
        float altitude = 1;
        EXPECT_FALSE(PathEngineAltitude(bridge.get(), 0, 0, &altitude));
        EXPECT_EQ(altitude, 0.0f);
        uint32_t count = 9;
        PathPos out[4];
        PathEngineWalk(bridge.get(), At(0, 0), 10, 0, false, 4, &count, out);
        EXPECT_EQ(count, 0u);
    }
}

TEST(PathEngineBridge, TheLibraryLoadsTheMeshForTheAgentsShape) {
    FakeLibrary library;
    // Opened before the bridge is loaded, because the fake reports its startup message from inside
    // the entry call.
    LogQueue* log = LogQueueOpen(0);
    BridgePtr bridge = Loaded();
    const std::vector<std::string> lines = LogTestDrain(log, 2);
    LogQueueClose(log);
    ASSERT_NE(bridge, nullptr);
    EXPECT_TRUE(PathEngineIsLoaded(bridge.get()));
    EXPECT_EQ(s_record.format, "tok");
    // Six x, y pairs: a hexagon around the origin, from (0, 10) by way of (10, 3) round to (-10,
    // 3).
    EXPECT_EQ(s_record.shape,
              (std::vector<int32_t>{0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3}));
    EXPECT_EQ(lines, std::vector<std::string>{"Path error (startup): fake engine ready"});
    // A mesh chunk of no length releases the mesh and loads nothing.
    EXPECT_TRUE(PathEngineLoadMesh(bridge.get(), 0, nullptr));
    EXPECT_FALSE(PathEngineIsLoaded(bridge.get()));
    EXPECT_EQ(s_record.deletes, 1);
    // The fake refuses a mesh whose first byte is 'X'; the create call must then give null instead
    // of an empty bridge.
    const uint8_t broken[] = {'X'};
    EXPECT_EQ(PathEngineCreateFromData(sizeof(broken), broken), nullptr);
    bridge.reset();
    // One release came from the empty mesh chunk, one from the failed bridge and one from this
    // reset, which counts although no mesh was loaded any more.
    EXPECT_EQ(s_record.deletes, 3) << "the failed bridge and this one released the objects";
}

TEST(PathEngineBridge, AltitudeIsTheNegatedMeshHeightAtTheNearestUnit) {
    FakeLibrary library;
    BridgePtr bridge = Loaded();
    float altitude = 0;
    // The position rounds to (10, 21), where the fake's height is 10 + 2 * 21 = 52. Cutting off
    // the fractions would give (10, 20) and -50.
    EXPECT_TRUE(PathEngineAltitude(bridge.get(), 10.4f, 20.6f, &altitude));
    EXPECT_EQ(altitude, -52.0f);
    // 6000 is past the mesh's limit of 5000, so the fake answers with cell -1.
    EXPECT_FALSE(PathEngineAltitude(bridge.get(), 6000, 0, &altitude));
    EXPECT_EQ(altitude, 0.0f);
    // The value does not fit an int32_t, so it has to be refused before it is converted.
    EXPECT_FALSE(PathEngineAltitude(bridge.get(), 1e30f, 0, &altitude)) << "out of reach";
}

TEST(PathEngineBridge, PathsComeStraightOrCurved) {
    FakeLibrary library;
    BridgePtr bridge = Loaded();
    struct Case {
        const char* what;
        PathPos goal;
        bool curved, curveAnswers;
        uint32_t maxCount;
        std::vector<std::pair<float, float>> expected;
    };
    // The fake's straight path is start, origin, goal, and its curved one start, (1, 1), (2, 2),
    // goal. With room for two points the path is cut after the origin, so the goal is missing.
    const Case cases[] = {
        {"straight", At(30, 40), false, true, 8, {{-10, -20}, {0, 0}, {30, 40}}},
        {"curved replaces it", At(30, 40), true, true, 8, {{-10, -20}, {1, 1}, {2, 2}, {30, 40}}},
        {"no curve keeps it", At(30, 40), true, false, 8, {{-10, -20}, {0, 0}, {30, 40}}},
        {"cut to the room", At(30, 40), false, true, 2, {{-10, -20}, {0, 0}}},
        {"goal off the mesh", At(30, 9000), false, true, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_record.curveAnswers = c.curveAnswers;
        s_record.destroyedPaths = 0;
        uint32_t count = 0;
        PathPos out[8];
        PathEngineFindPath(bridge.get(), At(-10, -20), c.goal, c.curved, c.maxCount, &count, out);
        EXPECT_EQ(Points(count, out), c.expected);
        // Each path the library hands out must be destroyed: none when the goal is off the mesh,
        // two when a curve replaces the straight path, otherwise just the straight one.
        EXPECT_EQ(s_record.destroyedPaths, c.expected.empty()           ? 0
                                           : c.curved && c.curveAnswers ? 2
                                                                        : 1);
    }
    // The fake notes these even when it returns no curve, so they come from the last case that
    // asked for one.
    EXPECT_EQ(s_record.curveSection, 20);
    EXPECT_EQ(s_record.curveRatios[0], 0.3f);
    EXPECT_EQ(s_record.curveRatios[1], 0.4f);
}

TEST(PathEngineBridge, AWalkStopsAtTheEdgeOneUnitBackAndSlidesAlongIt) {
    FakeLibrary library;
    BridgePtr bridge = Loaded();
    struct Case {
        const char* what;
        PathPos start;
        float dx, dy;
        bool singleStep;
        uint32_t maxCount;
        std::vector<std::pair<float, float>> expected;
    };
    // From (1000, 0) left the line meets the edge at (500.5, 0); truncated to (500, 0) it
    // lies past the edge, so it backs off to (501, 0); the slide follows the edge down.
    const Case cases[] = {
        {"free", At(1000, 0), -100, 0, false, 4, {{900, 0}}},
        {"blocked", At(1000, 0), -1000, 0, false, 4, {{501, 0}, {498, -50}}},
        {"single step", At(1000, 0), -1000, 0, true, 4, {{501, 0}}},
        {"room for one", At(1000, 0), -1000, 0, false, 1, {{501, 0}}},
        {"start off the mesh", At(9000, 0), -1000, 0, false, 4, {}},
    };
    // The free walk ends at x 900, well short of the edge. In the blocked case the edge has x
    // 497.975 at y -50, so the slide's end (498, -50) is still on the side the walk started from.
    // A single step, or room for one point, leaves the slide out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t count = 0;
        PathPos out[4];
        PathEngineWalk(bridge.get(), c.start, c.dx, c.dy, c.singleStep, c.maxCount, &count, out);
        EXPECT_EQ(Points(count, out), c.expected);
    }
}

} // namespace pathengine_test
