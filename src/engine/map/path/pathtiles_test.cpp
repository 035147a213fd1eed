// Walkable tiles: the ground path map rasterised into 96-unit tiles, clipped to the map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/map/path/pathtest.h"

namespace {

using namespace pathtest;

// Rows top-down, '0' walkable.
std::string Rows(const TArray<uint8_t>& tiles, uint32_t columns) {
    std::string text;
    for (unsigned i = 0; i < tiles.Count(); ++i) {
        text += char('0' + tiles[i]);
        if ((i + 1) % columns == 0)
            text += '\n';
    }
    return text;
}

TEST(PathTiles, GroundTrapezoidsClearTheirTilesClippedToTheMap) {
    // A rectangle, a slanted band reaching far past the right edge, and a band above the map.
    const PathPtr path = Load(R"(
map
band 0 192
trap 96 288 96 288
band 288 480
trap 0 96 480 1200
band 480 576
trap 0 960 0 960
map
band 0 96
trap 0 960 0 960
)");
    ASSERT_TRUE(path);
    const float rect[4] = {0, 0, 960, 480};
    uint32_t dims[2] = {};
    TArray<uint8_t> tiles;
    ASSERT_TRUE(PathGetWalkTilesOver(path.get(), rect, dims, &tiles));
    EXPECT_EQ(dims[0], 10u);
    EXPECT_EQ(dims[1], 5u);
    // Each row takes whole tiles from the left edge's tile while width remains, so the tile of
    // the right edge counts too; only the ground map is drawn.
    EXPECT_EQ(Rows(tiles, dims[0]), "1111100000\n"
                                    "1100000111\n"
                                    "1111111111\n"
                                    "1000111111\n"
                                    "1000111111\n");
}

TEST(PathTiles, NoGroundOrABrokenRectangle) {
    const PathPtr empty(PathCreate(GUID, 0, nullptr));
    const float rect[4] = {0, 0, 192, 96};
    uint32_t dims[2] = {};
    TArray<uint8_t> tiles;
    ASSERT_TRUE(PathGetWalkTilesOver(empty.get(), rect, dims, &tiles));
    EXPECT_EQ(Rows(tiles, dims[0]), "11\n") << "without path maps nothing is walkable";
    const float broken[][4] = {{0, 0, 1e9f, 96}, {0, 0, NAN, 96}, {96, 0, 0, 96}};
    for (const auto& r : broken) {
        EXPECT_FALSE(PathGetWalkTilesOver(empty.get(), r, dims, &tiles));
        EXPECT_EQ(dims[0] * dims[1], 0u);
        EXPECT_EQ(tiles.Count(), 0u);
    }
}

} // namespace
