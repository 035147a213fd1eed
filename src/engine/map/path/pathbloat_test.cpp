// Expansion of stripped path data from the map's sources, its failing steps and the checksum
// flag, then import and queries on the result.
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/bytes.h"
#include "base/services/crc.h"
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

} // namespace pathbloat_test
