// Expansion of stripped path data from the map's sources, its failing steps and the checksum
// flag, then import and queries on the result.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/crc.h"
#include "engine/map/mapapi.h"
#include "engine/map/mschunk.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathtest.h"

namespace pathbloat_test {

using namespace pathtest;

// Flat ground inside a ring of high samples, 12 x 12 samples from (0, 0) downward.
const float RECT[4] = {0, -1152, 1152, 0};
const std::vector<float> START = {528, -528};

void FillSources(PathSources* sources) {
    sources->columns = sources->rows = 12;
    sources->heights.SetCount(144);
    for (uint32_t j = 0; j < 12; ++j)
        for (uint32_t i = 0; i < 12; ++i)
            sources->heights[j * 12 + i] = (i < 2 || j < 2 || i > 9 || j > 9) ? 500.0f : 0.0f;
    sources->placements.Add({500, -500, 40});
    sources->placements.Add({900, -300, 0}); // no radius: no obstacle
}

struct Expanded {
    bool ok;
    std::vector<uint8_t> bytes;
};

Expanded Expand(const std::vector<uint8_t>& stripped, const PathSources& sources) {
    TArray<uint8_t> out;
    const bool ok = PathBloatSources(0, RECT, 0, uint32_t(stripped.size()), stripped.data(),
                                     sources, nullptr, &out);
    return {ok, std::vector<uint8_t>(out.begin(), out.end())};
}

// The body of an expanded chunk after the header; empty when absent.
std::vector<uint8_t> Body(const std::vector<uint8_t>& data, uint32_t tag) {
    const uint8_t* cursor = data.data() + PATH_HEADER_SIZE;
    const uint8_t* end = data.data() + data.size();
    uint32_t found = 0, length = 0;
    while (MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, &found, &length)) {
        if (found == tag)
            return std::vector<uint8_t>(cursor, cursor + length);
        cursor += length;
    }
    return {};
}

uint32_t Checksum(const std::vector<uint8_t>& data) {
    const std::vector<uint8_t> maps = Body(data, PATH_CHUNK_MAPS);
    const std::vector<uint8_t> obstacles = Body(data, PATH_CHUNK_OBSTACLES);
    return Crc32(0, maps.data(), maps.size()) ^ Crc32(0, obstacles.data(), obstacles.size());
}

TEST(PathBloat, ExpandedDataImportsAndAnswersPathQueries) {
    PathSources sources;
    FillSources(&sources);
    const Expanded first = Expand(PathGenStripped(3, START, 0), sources);
    ASSERT_TRUE(first.ok);
    const uint32_t reference = Checksum(first.bytes);
    // Pinned: any change to the trace, the build's orders or its rounding shows here.
    EXPECT_EQ(reference, 0x2CF1BFA4u);
    const Expanded expanded = Expand(PathGenStripped(3, START, reference), sources);
    ASSERT_TRUE(expanded.ok);
    EXPECT_EQ(Body(expanded.bytes, PATH_CHUNK_CHECKSUM)[4], 0) << "in sync with the server";
    EXPECT_EQ(LoadU32(Body(expanded.bytes, PATH_CHUNK_MAPS).data()), 1u) << "the ground only";
    EXPECT_EQ(Body(expanded.bytes, PATH_CHUNK_PROPS), (std::vector<uint8_t>{0, 0}));
    // Obstacles: 2 x 2 cells of 1024 over the 1152-unit rectangle; the circle at (500, -500)
    // grown by 100 lies in cell (0, 0) only.
    std::vector<uint8_t> grid = {2, 0, 2, 0, 1, 0, // columns, rows, records
                                 1, 0, 0,          // cell 0: one record from 0
                                 0, 1, 0,          // the others empty, from 1
                                 0, 1, 0, 0, 1, 0};
    for (float v : {500.0f, -500.0f, 40.0f}) {
        uint8_t b[4];
        StoreF32(b, v);
        grid.insert(grid.end(), b, b + 4);
    }
    EXPECT_EQ(Body(expanded.bytes, PATH_CHUNK_OBSTACLES), grid);

    PathPtr path = Load(expanded.bytes);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(PathIsInSync(path.get()));
    EXPECT_EQ(PathGetMapCount(path.get()), 1u);
    EXPECT_TRUE(PathIsOnMap(path.get(), At(528, -528)));
    EXPECT_FALSE(PathIsOnMap(path.get(), At(100, -1100))) << "outside the traced walls";
    EXPECT_TRUE(PathObstacleContains(path.get(), RECT, 510, -505));
    uint32_t count = 0;
    PathPos waypoints[16];
    PathFindWaypoints(path.get(), At(300, -400), At(700, -700), 0, 16, &count, waypoints);
    ASSERT_GT(count, 0u);
    EXPECT_EQ(waypoints[count - 1].x, 700.0f);
    EXPECT_EQ(waypoints[count - 1].y, -700.0f);

    // One obstacle radius changed: the rebuilt data no longer matches the server's.
    sources.placements[0].radius = 41;
    const Expanded changed = Expand(PathGenStripped(3, START, reference), sources);
    ASSERT_TRUE(changed.ok);
    EXPECT_EQ(Body(changed.bytes, PATH_CHUNK_CHECKSUM)[4], 1);
    EXPECT_FALSE(PathIsInSync(Load(changed.bytes).get()));
}

TEST(PathBloat, EachFailingStepFailsTheExpansion) {
    PathSources sources;
    FillSources(&sources);
    const std::vector<uint8_t> sound = PathGenStripped(3, START, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> stripped;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"wrong magic", sound});
    cases.back().stripped[0] ^= 1;
    cases.push_back({"wrong header size", sound});
    cases.back().stripped[4] = 13;
    cases.push_back({"start points past the end", sound});
    cases.back().stripped[10] = 3; // count 3, two points short
    cases.push_back({"another tag for the start points", sound});
    cases.back().stripped[9] = 8;
    cases.push_back({"start point out of range", PathGenStripped(3, {200000, -528}, 0)});
    cases.push_back({"no start point: nothing traced", PathGenStripped(3, {}, 0)});
    cases.push_back({"checksum cut short", std::vector<uint8_t>(sound.begin(), sound.end() - 3)});
    cases.push_back({"no end", std::vector<uint8_t>(sound.begin(), sound.end() - 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Expand(c.stripped, sources).ok);
    }
    EXPECT_TRUE(Expand(sound, sources).ok);
    PathSources overfull;
    FillSources(&overfull);
    for (int i = 0; i < 256; ++i)
        overfull.placements.Add({100, -100, 10});
    EXPECT_FALSE(Expand(sound, overfull).ok) << "256 records in one cell";
}

// Builder maps from their inputs: terrain samples, collision polylines with gates and
// seeds, kept lines and placements.
const char* const RAMP = R"(
rect 0 -1536 1536 0
samples 16 16 500
plateau 2 2 13 13 0
slope 9 4 13 11 0 400   # too steep to walk: the trace walls it off
start 400 -400
placement 300 -300 30
placement 1300 -200 0
placement 700 -900 55
pathable 0
)";

const char* const TWO_PLANES = R"(
rect 0 -1152 1152 0
samples 12 12 500
plateau 2 2 9 9 0
start 300 -300
# the ground's side first (planes arrive in order): a block whose west side is the gate
wall 0 400 -400 700 -400 700 -700 400 -700
gate 0 1 1 400 -700 400 -400
# a raised floor over the ground, entered through a gate on its west wall
wall 1 400 -400 700 -400 700 -700 400 -700
gate 1 1 0 400 -700 400 -400
seed 1 550 -550
pathable 0 5
placement 800 -800 20
)";

const char* const BOXES = R"(
rect 0 -1536 1536 0
samples 16 16 500
plateau 2 2 13 13 0
start 300 -300
wall 0 500 -500 700 -500 700 -700 500 -700 500 -500
wall 0 900 -900 1100 -900 1100 -1000 900 -1000 900 -900
wall 0 300 -1000 400 -1200
keep 250 -250 1250 -1250
placement 800 -300 40
placement 820 -310 25
placement 1200 -600 60
pathable 0
)";

Expanded ExpandDesc(const PathGenDesc& desc) {
    const std::vector<uint8_t> stripped = PathGenSourceStripped(desc);
    TArray<uint8_t> out;
    const bool ok = PathBloatSources(0, desc.rect, 0, uint32_t(stripped.size()), stripped.data(),
                                     Sources(desc.sources), nullptr, &out);
    return {ok, std::vector<uint8_t>(out.begin(), out.end())};
}

uint32_t Crc(const std::vector<uint8_t>& bytes) {
    return Crc32(0, bytes.data(), bytes.size());
}

TEST(PathBloat, BuilderMapsRebuildTheServersChecksum) {
    struct Case {
        const char* name;
        const char* text;
        uint32_t planes, maps, obstacles;
    };
    // Pinned: the server's builder makes these bytes, so any change to the trace, the
    // build's orders or its rounding shows here.
    const Case cases[] = {
        {"ramp", RAMP, 1, 0xBD2B4766, 0x31247A3C},
        {"two planes", TWO_PLANES, 2, 0x47203FB7, 0x3C09CEF6},
        {"boxes", BOXES, 1, 0xF6E9553B, 0x16E75E2C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathGenDesc desc = Parse(c.text);
        const Expanded first = ExpandDesc(desc);
        ASSERT_TRUE(first.ok);
        EXPECT_EQ(Crc(Body(first.bytes, PATH_CHUNK_MAPS)), c.maps);
        EXPECT_EQ(Crc(Body(first.bytes, PATH_CHUNK_OBSTACLES)), c.obstacles);
        EXPECT_EQ(Body(first.bytes, PATH_CHUNK_CHECKSUM)[4], 1) << "reference 0 differs";
        desc.sources.reference = c.maps ^ c.obstacles;
        const Expanded synced = ExpandDesc(desc);
        ASSERT_TRUE(synced.ok);
        EXPECT_EQ(Body(synced.bytes, PATH_CHUNK_CHECKSUM)[4], 0);
        PathPtr path = Load(synced.bytes);
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(PathIsInSync(path.get()));
        EXPECT_EQ(PathGetMapCount(path.get()), c.planes);
    }
}

// The chunks of one plane inside the path maps chunk, by tag.
std::map<uint32_t, std::vector<uint8_t>> PlaneChunks(const std::vector<uint8_t>& maps,
                                                     uint32_t plane) {
    const uint8_t* cursor = maps.data() + 4;
    const uint8_t* end = maps.data() + maps.size();
    std::map<uint32_t, std::vector<uint8_t>> chunks;
    for (uint32_t p = 0, tag = 0, length = 0;
         MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, &tag, &length); cursor += length) {
        if (p == plane)
            chunks[tag] = std::vector<uint8_t>(cursor, cursor + length);
        if (tag == PATH_CHUNK_PORTALS)
            ++p;
    }
    return chunks;
}

TEST(PathBloat, TwoPlanesMeetAtTheirGate) {
    const Expanded expanded = ExpandDesc(Parse(TWO_PLANES));
    ASSERT_TRUE(expanded.ok);
    const std::vector<uint8_t> maps = Body(expanded.bytes, PATH_CHUNK_MAPS);
    // Portals: u16 trapezoid count, u16 first entry, u16 other map, u16 pair id, u8 flags;
    // then the run of trapezoid indices, top down. On the raised floor the zero-height
    // trapezoid at the gate's foot stays: a trapezoid beside a portal is never folded away.
    struct Plane {
        uint32_t plane;
        std::vector<uint8_t> portals, run;
    };
    const Plane planes[] = {
        {0, {1, 0, 0, 0, 1, 0, 1, 0, 0}, {5, 0, 0, 0}},
        {1, {2, 0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Plane& p : planes) {
        SCOPED_TRACE(p.plane);
        const auto chunks = PlaneChunks(maps, p.plane);
        EXPECT_EQ(chunks.size(), 10u);
        EXPECT_EQ(chunks.at(PATH_CHUNK_PORTALS), p.portals);
        EXPECT_EQ(chunks.at(PATH_CHUNK_PORTAL_TRAPEZOIDS), p.run);
    }
    // The raised floor's trapezoids: the zero-height one at y -700, then the room.
    const std::vector<uint8_t> floor = PlaneChunks(maps, 1).at(PATH_CHUNK_TRAPEZOIDS);
    ASSERT_EQ(floor.size(), 88u);
    EXPECT_EQ(LoadF32(&floor[20]), -700.0f);
    EXPECT_EQ(LoadF32(&floor[24]), -700.0f);
    EXPECT_EQ(LoadF32(&floor[44 + 20]), -400.0f);
    EXPECT_EQ(LoadF32(&floor[44 + 24]), -700.0f);
    PathPtr path = Load(expanded.bytes);
    ASSERT_NE(path, nullptr);
    uint32_t count = 0;
    PathPos waypoints[16];
    PathFindWaypoints(path.get(), At(300, -550), At(550, -550, 1), 10000, 16, &count, waypoints);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(waypoints[0].x, 400.0f) << "through the gate";
    EXPECT_EQ(waypoints[0].map, 1u) << "the crossing carries the raised floor";
    EXPECT_EQ(waypoints[1].x, 550.0f);
    EXPECT_EQ(waypoints[1].map, 1u);
}

void Record(uint32_t, uintptr_t user, float value) {
    reinterpret_cast<std::vector<float>*>(user)->push_back(value);
}

TEST(PathBloat, ImportProgressIsCarriedByThePathMapsAndThePropList) {
    const std::vector<uint8_t> data = ExpandDesc(Parse(TWO_PLANES)).bytes;
    std::vector<float> reports;
    MsProgress progress(Record, reinterpret_cast<uintptr_t>(&reports));
    PathPtr path(PathCreateFromData(GUID, uint32_t(data.size()), data.data(), &progress));
    ASSERT_NE(path, nullptr);
    // One report a step: header and start points move nothing, the path maps 0.9, the
    // prop list the last 0.1, the rest nothing.
    const std::vector<float> expected = {0, 0, 0.9f, 1, 1, 1, 1};
    ASSERT_EQ(reports.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(reports[i], expected[i], 1e-6) << "after step " << i;
}

} // namespace pathbloat_test
