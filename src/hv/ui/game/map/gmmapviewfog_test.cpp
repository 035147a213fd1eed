#include "hv/ui/game/map/gmmapviewint.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A small explored grid the test marks block by block.
struct Grid {
    uint32_t width, height;
    std::vector<uint32_t> words;
    Grid(uint32_t w, uint32_t h) : width(w), height(h), words(size_t(w) * h / 32 + 1) {}
    Grid& Mark(uint32_t x, uint32_t y) {
        const size_t bit = x + size_t(y) * width;
        words[bit / 32] |= 1u << (bit % 32);
        return *this;
    }
    MapViewExplored View() const { return {words.data(), words.size(), width, height}; }
};

uint64_t AlphaHalf(const uint8_t* block) {
    uint64_t half = 0;
    for (unsigned b = 0; b < 8; ++b)
        half |= uint64_t(block[b]) << (8 * b);
    return half;
}

unsigned Texel(uint64_t half, unsigned row, unsigned column) {
    return unsigned(half >> (4 * (row * 4 + column))) & 0xF;
}

TEST(GmMapFog, MasksAndCornersAgreeAcrossNeighbours) {
    Grid grid(32, 8);
    grid.Mark(5, 3);
    struct Case {
        int32_t bx, by;
        uint32_t mask;
        MapViewCorners corners;
    } cases[] = {
        {5, 3, 0x010, {0.25f, 0.25f, 0.25f, 0.25f}}, // a lone block: a quarter at each corner
        {4, 2, 0x100, {0, 0, 0, 0.25f}},             // its upper-left neighbour
        {6, 3, 0x008, {0.25f, 0, 0.25f, 0}},         // its right neighbour
        {5, 4, 0x002, {0.25f, 0.25f, 0, 0}},         // the block below
        {20, 6, 0, {0, 0, 0, 0}},                    // far away
        {-1, 3, 0, {0, 0, 0, 0}},                    // outside the grid
    };
    for (const Case& c : cases) {
        const uint32_t mask = MapViewExploredMask(grid.View(), c.bx, c.by);
        EXPECT_EQ(mask, c.mask) << c.bx << "," << c.by;
        const MapViewCorners got = MapViewCornerFractions(mask);
        EXPECT_EQ(got.topLeft, c.corners.topLeft) << c.bx << "," << c.by;
        EXPECT_EQ(got.topRight, c.corners.topRight) << c.bx << "," << c.by;
        EXPECT_EQ(got.bottomLeft, c.corners.bottomLeft) << c.bx << "," << c.by;
        EXPECT_EQ(got.bottomRight, c.corners.bottomRight) << c.bx << "," << c.by;
    }
    // The grid's edge counts as unexplored: a block at the corner reaches at most a half.
    Grid edge(32, 2);
    edge.Mark(0, 0).Mark(1, 0).Mark(0, 1).Mark(1, 1);
    EXPECT_EQ(MapViewCornerFractions(MapViewExploredMask(edge.View(), 0, 0)).topLeft, 0.25f);
    EXPECT_EQ(MapViewCornerFractions(MapViewExploredMask(edge.View(), 0, 0)).bottomRight, 1.0f);
    EXPECT_EQ(MapViewExploredMask(MapViewExplored(), 0, 0), 0u); // an empty grid
}

TEST(GmMapFog, AlphaBlocksInterpolateTheCornersInSixteenths) {
    Grid grid(32, 4);
    grid.Mark(1, 1);
    // Blocks (0, 0) .. (2, 1): 12 x 8 texels from the origin, three blocks per row.
    uint8_t blocks[6 * MAP_VIEW_DXT_BYTES];
    std::memset(blocks, 0xAB, sizeof(blocks));
    MapViewFillAlphaBlocks(grid.View(), 0, 0, 12, 8, blocks);
    // The lone block: a quarter everywhere, 3.75 floored to 3.
    EXPECT_EQ(AlphaHalf(blocks + 4 * MAP_VIEW_DXT_BYTES), 0x3333333333333333ull);
    // Its upper-left neighbour fades toward its bottom-right texel: floor(15 / 4 * r * c / 16).
    const uint64_t upperLeft = AlphaHalf(blocks);
    EXPECT_EQ(Texel(upperLeft, 0, 3), 0u);
    EXPECT_EQ(Texel(upperLeft, 2, 2), 0u); // 0.25 x 0.5 x 0.5 x 15 = 0.94
    EXPECT_EQ(Texel(upperLeft, 3, 2), 1u); // 0.25 x 0.75 x 0.5 x 15 = 1.41
    EXPECT_EQ(Texel(upperLeft, 3, 3), 2u); // 0.25 x 0.75 x 0.75 x 15 = 2.11
    // Its left neighbour fades toward its right column, rows alike.
    const uint64_t left = AlphaHalf(blocks + 3 * MAP_VIEW_DXT_BYTES);
    EXPECT_EQ(left, 0x2100210021002100ull);
    // The colour halves stay empty.
    for (unsigned b = 0; b < 6; ++b)
        for (unsigned k = 8; k < 16; ++k)
            EXPECT_EQ(blocks[b * MAP_VIEW_DXT_BYTES + k], 0) << "block " << b;
    // A fully explored neighbourhood is opaque in the middle block.
    Grid full(32, 3);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            full.Mark(x, y);
    uint8_t middle[MAP_VIEW_DXT_BYTES];
    MapViewFillAlphaBlocks(full.View(), 4, 4, 4, 4, middle);
    EXPECT_EQ(AlphaHalf(middle), ~0ull);
}

TEST(GmMapFog, ChunkFadeGridCarriesCornerFractions) {
    Grid grid(64, 32);
    grid.Mark(17, 18); // block (1, 2) of chunk (1, 1)
    std::vector<MapViewChunkVertex> vertices;
    std::vector<uint16_t> indices;
    MapViewChunkFadeGrid(grid.View(), 1, 1, &vertices, &indices);
    ASSERT_EQ(vertices.size(), 1024u);
    ASSERT_EQ(indices.size(), 1536u);
    const size_t quad = (2 * 16 + 1) * 4; // row 2, column 1
    const MapViewChunkVertex& topLeft = vertices[quad];
    EXPECT_EQ(topLeft.x, 512.0f + 32.0f);
    EXPECT_EQ(topLeft.y, -(512.0f + 64.0f));
    EXPECT_EQ(topLeft.u, 1.0f / 16);
    EXPECT_EQ(topLeft.v, 2.0f / 16);
    EXPECT_EQ(topLeft.e0, 0.25f);
    EXPECT_EQ(topLeft.e1, 0.25f);
    const MapViewChunkVertex& bottomRight = vertices[quad + 3];
    EXPECT_EQ(bottomRight.x, 512.0f + 64.0f);
    EXPECT_EQ(bottomRight.y, -(512.0f + 96.0f));
    EXPECT_EQ(bottomRight.e0, 0.25f);
    // The quad to its right shares the explored fraction of the shared corner.
    EXPECT_EQ(vertices[quad + 4].e0, vertices[quad + 1].e0);
    EXPECT_EQ(vertices[0].e0, 0.0f); // far from the explored block
    const uint16_t expect[6] = {uint16_t(quad), uint16_t(quad + 3), uint16_t(quad + 2),
                                uint16_t(quad), uint16_t(quad + 1), uint16_t(quad + 3)};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(indices[(2 * 16 + 1) * 6 + k], expect[k]) << k;
}

TEST(GmMapFog, SatellitePicturesOfOddSizesSitInTheCornerOfTheirTextures) {
    // 384 texels of the world per 512-texel texture: the second texture starts at 384 and a
    // block may reach into the unused part of the texture rather than past it.
    const uint32_t rect[4] = {380, 0, 388, 4};
    const std::vector<MapViewAlphaBlock> got = MapViewAlphaBlocks(2, 1, 384, 512, rect);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].offsetX, 380u);
    EXPECT_EQ(got[0].width, 4u);
    EXPECT_EQ(got[1].texture, 1u);
    EXPECT_EQ(got[1].x, 384u);
    EXPECT_EQ(got[1].offsetX, 0u);
    const uint32_t whole[4] = {0, 0, 384, 384};
    const std::vector<MapViewAlphaBlock> first = MapViewAlphaBlocks(2, 1, 384, 512, whole);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].width, 512u) << "a power of two within the texture";
    EXPECT_EQ(first[0].offsetX, 0u);
}

TEST(GmMapFog, RefreshBlocksSplitAtTextureEdgesInPowersOfTwo) {
    struct Case {
        const char* name;
        uint32_t rect[4];
        std::vector<MapViewAlphaBlock> expect;
    } cases[] = {
        {"across a texture boundary",
         {250, 10, 262, 20},
         {{0, 248, 8, 248, 8, 8, 16}, {1, 256, 8, 0, 8, 8, 16}}},
        {"moved left to end inside the texture", {244, 0, 256, 3}, {{0, 240, 0, 240, 0, 16, 4}}},
        {"rounded down to blocks, up to a power", {5, 6, 30, 9}, {{0, 4, 4, 4, 4, 32, 8}}},
        {"clipped to the world", {500, 500, 900, 900}, {{3, 496, 496, 240, 240, 16, 16}}},
        {"whole world",
         {0, 0, 512, 512},
         {{0, 0, 0, 0, 0, 256, 256},
          {1, 256, 0, 0, 0, 256, 256},
          {2, 0, 256, 0, 0, 256, 256},
          {3, 256, 256, 0, 0, 256, 256}}},
        {"outside", {600, 0, 700, 10}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<MapViewAlphaBlock> got = MapViewAlphaBlocks(2, 2, 256, 256, c.rect);
        ASSERT_EQ(got.size(), c.expect.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            const MapViewAlphaBlock &g = got[i], &e = c.expect[i];
            EXPECT_EQ(g.texture, e.texture) << c.name;
            EXPECT_EQ(g.x, e.x) << c.name;
            EXPECT_EQ(g.y, e.y) << c.name;
            EXPECT_EQ(g.offsetX, e.offsetX) << c.name;
            EXPECT_EQ(g.offsetY, e.offsetY) << c.name;
            EXPECT_EQ(g.width, e.width) << c.name;
            EXPECT_EQ(g.height, e.height) << c.name;
        }
    }
}

} // namespace
