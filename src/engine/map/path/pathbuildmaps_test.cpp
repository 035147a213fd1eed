// The path-map chunk's body: planes in order from their runs, and the build's failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/logtest.h"
#include "engine/map/mschunk.h"
#include "engine/map/path/pathbuildtest.h"

namespace pathbuildmaps_test {

using IPath::IBuild::PortalInput;
using IPath::IBuild::SeedPoint;
using IPath::IBuild::Segment;
using pathbuildtest::Wall;

// A square room of the plane with its seed in the middle.
void AddRoom(uint16_t plane, double x0, double y0, double size, std::vector<Segment>* walls,
             std::vector<SeedPoint>* seeds) {
    // The sides run corner to corner round the room, and Wall puts each one's upper end first. A
    // room at (100, 100) of size 20 ends at (120, 120) and has its seed at (110, 110).
    const double x1 = x0 + size, y1 = y0 + size;
    for (Segment s :
         {Wall(x0, y0, x1, y0), Wall(x1, y0, x1, y1), Wall(x1, y1, x0, y1), Wall(x0, y1, x0, y0)}) {
        // Wall takes no plane, so it is set here on the loop's own copy.
        s.mapIndex = plane;
        walls->push_back(s);
    }
    seeds->push_back({x0 + size / 2, y0 + size / 2, plane});
}

// Holds copies of the output and the log lines, so a test can read them after the array and the
// queue are gone.
struct Result {
    bool ok;
    std::vector<uint8_t> bytes;
    std::vector<std::string> log;
};

// Runs the build without portals or progress. The log queue is opened before the build and drained
// before it is closed, so the build's messages can be checked.
Result BuildMaps(uint32_t expected, const std::vector<Segment>& walls,
                 const std::vector<SeedPoint>& seeds) {
    LogQueue* queue = LogQueueOpen(0);
    TArray<uint8_t> out;
    Result result;
    result.ok = PathBuildMaps(MAP_STAGE_BLOAT, expected, unsigned(walls.size()), walls.data(), 0,
                              nullptr, unsigned(seeds.size()), seeds.data(), nullptr, &out);
    result.bytes.assign(out.begin(), out.end());
    result.log = LogTestDrain(queue, 2);
    LogQueueClose(queue);
    return result;
}

// One plane on its own, as PathBuildPlane writes it.
std::vector<uint8_t> PlaneBytes(uint32_t plane, const std::vector<Segment>& walls,
                                const std::vector<SeedPoint>& seeds) {
    // A new table for each plane, where PathBuildMaps shares one between them.
    IPath::IBuild::CPortalTable table;
    TArray<uint8_t> out;
    EXPECT_TRUE(IPath::IBuild::PathBuildPlane(MAP_STAGE_BLOAT, plane, unsigned(walls.size()),
                                              walls.data(), 0, nullptr, unsigned(seeds.size()),
                                              seeds.data(), nullptr, &table, &out));
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Looks for the text inside a single line, so a case can name just the telling part of a long
// message.
bool Logged(const Result& result, const std::string& text) {
    for (const std::string& line : result.log)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Output too short to hold a count gives 0xFFFFFFFF, which no case expects, so the comparison
// fails without reading past the end.
uint32_t PlaneCount(const Result& result) {
    return result.bytes.size() >= 4 ? LoadU32(result.bytes.data()) : 0xFFFFFFFF;
}

// Builds two rooms together and each on its own; the joint output must be the count followed by
// the two single outputs, byte for byte.
TEST(PathBuildMaps, PlanesFollowTheCountInPlaneOrder) {
    std::vector<Segment> ground, layer, walls;
    std::vector<SeedPoint> groundSeeds, layerSeeds, seeds;
    AddRoom(0, 0, 0, 10, &ground, &groundSeeds);
    AddRoom(1, 100, 100, 20, &layer, &layerSeeds);
    walls = ground;
    walls.insert(walls.end(), layer.begin(), layer.end());
    seeds = groundSeeds;
    seeds.insert(seeds.end(), layerSeeds.begin(), layerSeeds.end());
    const Result result = BuildMaps(2, walls, seeds);
    ASSERT_TRUE(result.ok);
    // The count of 2 as StoreU32 lays it out, lowest byte first.
    std::vector<uint8_t> expected = {2, 0, 0, 0};
    for (const std::vector<uint8_t>& plane :
         {PlaneBytes(0, ground, groundSeeds), PlaneBytes(1, layer, layerSeeds)})
        expected.insert(expected.end(), plane.begin(), plane.end());
    EXPECT_EQ(result.bytes, expected);
}

TEST(PathBuildMaps, FailuresKeepTheCountOfPlanesBuilt) {
    std::vector<Segment> walls, skipping, unseeded;
    std::vector<SeedPoint> seeds, skippingSeeds, noSeeds;
    AddRoom(0, 0, 0, 10, &walls, &seeds);
    AddRoom(1, 100, 100, 20, &walls, &seeds);
    AddRoom(0, 0, 0, 10, &skipping, &skippingSeeds);
    AddRoom(2, 100, 100, 20, &skipping, &skippingSeeds);
    AddRoom(0, 0, 0, 10, &unseeded, &noSeeds);
    // AddRoom also adds a seed; dropping it leaves plane 0 with walls but nothing to start from,
    // which makes its build fail.
    noSeeds.clear();
    struct Case {
        const char* what;
        uint32_t expected;
        // References to the vectors above, which must stay alive and unchanged while the cases
        // run.
        const std::vector<Segment>& walls;
        const std::vector<SeedPoint>& seeds;
        uint32_t built;
        const char* message;
    };
    // In the first case both planes build and 2 falls short of 3. In the second, plane 0 is built
    // and counted before the next wall shows index 2 instead of 1. In the third, the loop stops
    // before anything is counted.
    const Case cases[] = {
        {"too few planes", 3, walls, seeds, 2, "This map has 3 pathable props but only 2 pathing"},
        {"walls skip plane 1", 2, skipping, skippingSeeds, 1, "skip from map index 0 to 2"},
        {"a plane fails", 1, unseeded, noSeeds, 0, "Failed to build path map for map index 0"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure's output, since the checks are shared by all three.
        SCOPED_TRACE(c.what);
        const Result result = BuildMaps(c.expected, c.walls, c.seeds);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(PlaneCount(result), c.built);
        EXPECT_TRUE(Logged(result, c.message));
    }
}

} // namespace pathbuildmaps_test
