#include "engine/map/zones/zonestest.h"

#include <gtest/gtest.h>

namespace {

struct Packed {
    uint32_t atlas[2];
    std::vector<std::array<uint32_t, 2>> positions;
    bool fits;
};

Packed Pack(std::vector<std::array<uint32_t, 2>> sizes) {
    Packed p;
    p.positions.resize(sizes.size());
    p.fits =
        ZoneAtlasPack(uint32_t(sizes.size()), reinterpret_cast<const uint32_t(*)[2]>(sizes.data()),
                      reinterpret_cast<uint32_t(*)[2]>(p.positions.data()), p.atlas);
    return p;
}

using Pos = std::array<uint32_t, 2>;

} // namespace

TEST(ZoneAtlas, TilesPackLargestFirstIntoTheSmallestAtlas) {
    const struct {
        const char* what;
        std::vector<Pos> sizes;
        Pos atlas;
        std::vector<Pos> positions;
    } cases[] = {
        {"one 8 x 8 tile", {{8, 8}}, {16, 8}, {{0, 0}}},
        {"two 8 x 8 tiles", {{8, 8}, {8, 8}}, {16, 8}, {{8, 0}, {0, 0}}},
        {"three 16 x 16 tiles",
         {{16, 16}, {16, 16}, {16, 16}},
         {32, 32},
         {{0, 16}, {16, 0}, {0, 0}}},
        {"five 8 x 8 tiles",
         {{8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8}},
         {32, 16},
         {{16, 0}, {8, 8}, {0, 8}, {8, 0}, {0, 0}}},
        {"a tall tile counts as 8 x 8", {{8, 16}}, {16, 8}, {{0, 0}}},
        {"mixed sizes", {{16, 8}, {32, 32}}, {64, 32}, {{0, 0}, {32, 0}}},
    };
    for (const auto& c : cases) {
        const Packed p = Pack(c.sizes);
        EXPECT_TRUE(p.fits) << c.what;
        EXPECT_EQ(p.atlas[0], c.atlas[0]) << c.what;
        EXPECT_EQ(p.atlas[1], c.atlas[1]) << c.what;
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_EQ(p.positions[i], c.positions[i]) << c.what << ", tile " << i;
    }
}

TEST(ZoneAtlas, TooManyTilesShareTheOriginOfAFullAtlas) {
    LogQueue* log = LogQueueOpen(0);
    const Packed p = Pack(std::vector<Pos>(5, Pos{512, 512}));
    const Packed q = Pack(std::vector<Pos>(40, Pos{512, 512}));
    const std::vector<std::string> lines = LogTestDrain(log, 2);
    LogQueueClose(log);
    EXPECT_TRUE(p.fits) << "sixteen 512 x 512 tiles fit a 2048 x 2048 atlas";
    EXPECT_FALSE(q.fits);
    EXPECT_EQ(q.atlas[0], 2048u);
    EXPECT_EQ(q.positions[39], (Pos{0, 0}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Maximum groundcover texture budget exceeded"), std::string::npos);
}

TEST(ZoneAtlas, StoredSizeClassesAboveTwelveShowAsEightByEight) {
    const struct {
        uint32_t sizeClass, width, height;
        bool shown;
    } cases[] = {{0, 8, 8, true},      {1, 16, 8, true},  {2, 16, 16, true},
                 {12, 512, 512, true}, {13, 8, 8, false}, {15, 8, 8, false}};
    for (const auto& c : cases) {
        uint32_t size[2];
        EXPECT_EQ(ZoneSizeClass(c.sizeClass, size), c.shown) << "class " << c.sizeClass;
        EXPECT_EQ(size[0], c.width) << "class " << c.sizeClass;
        EXPECT_EQ(size[1], c.height) << "class " << c.sizeClass;
    }
}

TEST(ZoneClusters, FadeWithDistanceFromTheCamera) {
    ZoneMap map;
    map.detail = 1; // R = 2208, fading from 1440
    ZoneCluster cluster;
    cluster.centre[0] = 1000, cluster.centre[1] = 0;
    const struct {
        float x;
        uint8_t alpha;
    } cases[] = {
        {1000, 255}, {1000 - 1440, 255}, {1000 - 1824, 128}, {1000 - 2208, 0}, {1000 - 2300, 0}};
    for (const auto& c : cases) {
        map.cameraPos[0] = c.x;
        EXPECT_NEAR(ZoneClusterAlpha(&map, &cluster), c.alpha, 2) << "camera x " << c.x;
    }
    map.detail = 2; // R = (7680 / 96 + 3) x 96
    map.cameraPos[0] = 1000 - 7000;
    EXPECT_EQ(ZoneClusterAlpha(&map, &cluster), 255);
}
