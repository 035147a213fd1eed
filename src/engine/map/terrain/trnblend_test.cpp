/*
 * Checks terrain tile blending from single blocks up to whole chunks. The first tests feed
 * hand-made corner types, DXT3 blocks and texels to the block and layer functions and compare
 * against worked values or a floating-point reference. The later ones use a fixture whose tile
 * encodes each sub-square's number in its colour, so a blended texel tells which variant was
 * chosen. With it they run the blend steps to completion, then compare levels with one another and
 * with the quad-mode vertices.
 */
#include "engine/map/terrain/trnblend.h"

#include "base/rtl/bytes.h"
#include "engine/gr/grimage.h"
#include "engine/map/terrain/trngeom.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A DXT3 block of one 5-6-5 colour and one 4-bit alpha everywhere.
std::vector<uint8_t> Dxt3(uint16_t color, uint8_t alpha) {
    std::vector<uint8_t> block(16, 0);
    // Puts the 4-bit alpha in both halves of each alpha byte. The index bytes stay zero, so the
    // texels select the first endpoint.
    std::fill(block.begin(), block.begin() + 8, uint8_t(alpha | alpha << 4));
    StoreU16(&block[8], color);
    StoreU16(&block[10], color);
    return block;
}

// Takes components already in 5-6-5 units, at most 31, 63 and 31; larger ones would spill into the
// neighbouring field.
uint16_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t(r << 11 | g << 5 | b);
}

// Texel i of a DXT1 block in 5-6-5 units, decoded the way a four-colour reader does.
std::vector<int> Texel(const uint8_t* block, int i) {
    uint8_t texels[16][3];
    TrnDecodeColorBlock(block, texels);
    return {texels[i][0], texels[i][1], texels[i][2]};
}

} // namespace

TEST(TrnBlend, CornerOrderSortsByTypeInTheFixedUnstableSequence) {
    struct Case {
        uint8_t types[4];
        uint8_t order;
    } cases[] = {
        {{0, 0, 0, 0}, 0xE4}, // 0, 1, 2, 3
        {{0, 1, 2, 3}, 0xE4},
        {{2, 1, 1, 0}, 0x1B}, // 3, then 2 before 1, then 0
        {{3, 2, 1, 0}, 0x1B},
        {{1, 0, 0, 1}, 0xC9}, // 1, 2, 0, 3: corner 0 before corner 3 of the upper type
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrnCornerOrder(c.types), c.order)
            << int(c.types[0]) << int(c.types[1]) << int(c.types[2]) << int(c.types[3]);
    // Whatever the ties, the order never puts a higher type before a lower one.
    for (uint32_t code = 0; code < 256; ++code) {
        // Two bits per corner, so 256 codes cover every combination of four types, ties included.
        uint8_t t[4] = {uint8_t(code & 3), uint8_t(code >> 2 & 3), uint8_t(code >> 4 & 3),
                        uint8_t(code >> 6)};
        uint8_t order = TrnCornerOrder(t);
        uint32_t seen = 0;
        for (int i = 0; i < 4; ++i) {
            // Collects the corners met so far as bits; reaching 15 proves that the byte is a
            // permutation and does not repeat a corner.
            seen |= 1u << (order >> (2 * i) & 3);
            if (i) {
                ASSERT_LE(t[order >> (2 * i - 2) & 3], t[order >> (2 * i) & 3]) << code;
            }
        }
        ASSERT_EQ(seen, 15u) << "every corner once, types " << code;
    }
}

TEST(TrnBlend, LayersGroupCornersByTypeAndDropAFourthType) {
    struct Case {
        uint8_t tiles[4], types[4];
        uint32_t count;
        TrnCellLayer layers[3];
    } cases[] = {
        {{5, 5, 5, 5}, {0, 0, 0, 0}, 1, {{5, 2}}},
        {{5, 6, 7, 8}, {0, 0, 1, 1}, 2, {{5, 2}, {7, 12}}}, // the group's first corner's tile
        {{5, 6, 7, 8}, {1, 0, 0, 1}, 2, {{6, 2}, {5, 9}}},  // base from corner 1 (sorted first)
        {{1, 2, 3, 4}, {0, 1, 2, 3}, 3, {{1, 2}, {2, 2}, {3, 4}}}, // corner 3's type dropped
    };
    for (const Case& c : cases) {
        TrnCellLayer layers[3] = {};
        // The variant passed is 2, which is why the first layer of each expected row has shape 2.
        uint32_t count = TrnCellLayers(c.tiles, c.types, TrnCornerOrder(c.types), 2, layers);
        ASSERT_EQ(count, c.count);
        for (uint32_t l = 0; l < count; ++l) {
            EXPECT_EQ(layers[l].tile, c.layers[l].tile) << "layer " << l;
            EXPECT_EQ(layers[l].shape, c.layers[l].shape) << "layer " << l;
        }
    }
}

TEST(TrnBlend, ComposedBlocksMatchADoublePrecisionBlendWithinOneStepPerLayer) {
    // The blocks here hold one colour, so the encoder has no palette error to add and only the
    // blending arithmetic is measured.
    const std::vector<uint8_t> base = Dxt3(Rgb(20, 40, 10), 15);
    const uint16_t overColors[] = {Rgb(0, 0, 31), Rgb(31, 63, 0), Rgb(7, 13, 29)};
    for (uint16_t overColor : overColors)
        for (uint8_t a1 = 0; a1 <= 15; a1 += 3)
            for (uint8_t a2 : {0, 5, 15}) {
                std::vector<uint8_t> l1 = Dxt3(overColor, a1), l2 = Dxt3(Rgb(3, 50, 3), a2);
                const uint8_t* layers[3] = {base.data(), l1.data(), l2.data()};
                uint8_t out[8];
                TrnComposeBlock(layers, out);
                double c[3] = {20, 40, 10};
                const double o1[3] = {double(overColor >> 11), double(overColor >> 5 & 63),
                                      double(overColor & 31)};
                const double o2[3] = {3, 50, 3};
                for (int k = 0; k < 3; ++k) {
                    // The reference applies the layers in the same bottom-to-top order but keeps
                    // fractions between them, whereas the code truncates to whole units after each
                    // blend.
                    c[k] = (a1 / 15.0) * o1[k] + (1 - a1 / 15.0) * c[k];
                    c[k] = (a2 / 15.0) * o2[k] + (1 - a2 / 15.0) * c[k];
                }
                // Each partly transparent layer rounds down once: one step per blend.
                double steps = (a1 % 15 != 0) + (a2 % 15 != 0);
                for (int i : {0, 15}) {
                    std::vector<int> got = Texel(out, i);
                    for (int k = 0; k < 3; ++k)
                        EXPECT_LE(std::fabs(got[k] - c[k]), std::max(steps, 0.5))
                            << "component " << k << " alphas " << int(a1) << "," << int(a2);
                }
            }
}

TEST(TrnBlend, OpaqueTopLayersAreCopiedAndNeverFallIntoThreeColourMode) {
    std::vector<uint8_t> low = Dxt3(Rgb(1, 2, 3), 15);
    // Alpha of 0xFF throughout makes this middle layer opaque, so with an empty top it takes the
    // copy path, without decoding and encoding.
    std::vector<uint8_t> top(16, 0xFF);
    StoreU16(&top[8], Rgb(2, 0, 0)); // colour0 below colour1: three-colour mode when read as DXT1
    StoreU16(&top[10], Rgb(9, 0, 0));
    StoreU32(&top[12], 0xE4E4E4E4); // every index, 3 included
    std::vector<uint8_t> none = Dxt3(0, 0);
    const uint8_t* layers[3] = {low.data(), top.data(), none.data()};
    uint8_t out[8];
    TrnComposeBlock(layers, out);
    EXPECT_GT(LoadU16(out), LoadU16(out + 2)) << "four-colour mode";
    uint8_t expected[16][3], got[16][3];
    // The source block is decoded in four-colour mode, as DXT3 defines it. The copy has swapped
    // endpoints and flipped indices, yet must give the same 16 texels.
    TrnDecodeColorBlock(&top[8], expected);
    TrnDecodeColorBlock(out, got);
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(got[i][k], expected[i][k]) << "texel " << i;
    // With both upper layers empty the base is copied. Its endpoints are equal, so this also
    // passes through the branch that clears the indices.
    const uint8_t* transparent[3] = {low.data(), none.data(), none.data()};
    TrnComposeBlock(transparent, out);
    EXPECT_EQ(Texel(out, 5), (std::vector<int>{1, 2, 3})) << "only the base shows";
}

TEST(TrnBlend, Dxt1EndpointsAreTheDarkestAndBrightestTexelsByKey) {
    uint8_t texels[16][3];
    for (auto& t : texels)
        t[0] = 31, t[1] = 63, t[2] = 31;
    // The key is r + 5 g + 3 b, so (5, 0, 0) and (0, 1, 0) tie at 5 while the white background
    // reaches 31 + 315 + 93 = 439.
    texels[3][0] = 5, texels[3][1] = 0, texels[3][2] = 0; // key 5
    texels[7][0] = 0, texels[7][1] = 1, texels[7][2] = 0; // key 5 too, a later texel
    uint8_t out[8];
    TrnEncodeDxt1(texels, out);
    EXPECT_EQ(LoadU16(out), 0xFFFF) << "the numerically larger endpoint first";
    EXPECT_EQ(LoadU16(out + 2), Rgb(5, 0, 0)) << "of equal keys the lowest texel is darkest";
    // Texel 7 loses its own colour: it has the dark endpoint's key, so it is placed on that
    // endpoint.
    EXPECT_EQ(Texel(out, 7), (std::vector<int>{5, 0, 0}));
    EXPECT_EQ(Texel(out, 0), (std::vector<int>{31, 63, 31}));
    uint8_t flat[16][3];
    for (auto& t : flat)
        t[0] = 4, t[1] = 8, t[2] = 12;
    TrnEncodeDxt1(flat, out);
    // Zero indices matter here because equal endpoints read as three-colour mode in DXT1, where
    // index 3 would not show the colour.
    EXPECT_EQ(LoadU32(out + 4), 0u) << "one colour: every texel the first endpoint";
}

TEST(TrnBlend, ReducedLevelsAverageTwoByTwoTexels) {
    uint8_t** image = GrImageAlloc(GR_FORMAT_DXT1, {16, 16}, 0, nullptr);
    uint8_t left[16][3], right[16][3];
    for (int i = 0; i < 16; ++i) {
        left[i][0] = 8, left[i][1] = 16, left[i][2] = 0;
        right[i][0] = 16, right[i][1] = 32, right[i][2] = 8;
    }
    // Level 0 is 4 x 4 blocks. The two left columns of blocks get one colour and the two right
    // columns the other, so the boundary falls on a block edge.
    for (uint32_t b = 0; b < 16; ++b)
        TrnEncodeDxt1(b % 4 < 2 ? left : right, image[0] + b * 8);
    TrnReduceLevels(image, 16, 1);
    EXPECT_EQ(Texel(image[1], 0), (std::vector<int>{8, 16, 0}));
    EXPECT_EQ(Texel(image[1], 3), (std::vector<int>{8, 16, 0}));
    // Level 1 is 8 x 8 texels in 2 x 2 blocks, so the second block is the right half and still has
    // a single colour.
    EXPECT_EQ(Texel(image[1] + 8, 0), (std::vector<int>{16, 32, 8}));
    // Level 2 fits in one block, with the colour boundary between its columns 1 and 2.
    EXPECT_EQ(Texel(image[2], 0), (std::vector<int>{8, 16, 0}));
    EXPECT_EQ(Texel(image[2], 2), (std::vector<int>{16, 32, 8}));
    // The halves first mix at this last level: red is (8 + 16 + 8 + 16) / 4 = 12, and green and
    // blue follow as 24 and 4.
    EXPECT_EQ(Texel(image[4], 0), (std::vector<int>{12, 24, 4})) << "the 1 x 1 level";
    GrImageFree(image);
}

TEST(TrnBlend, AtlasLayoutsAndQuadCoordinatesFollowTheTileCount) {
    struct Case {
        uint32_t tiles, cx, cy;
    } cases[] = {{1, 2, 1}, {2, 2, 2}, {5, 4, 2}, {63, 8, 8}};
    // The listed layouts have more slots than tiles, even for 63 tiles in 8 x 8, which leaves room
    // for the empty slot.
    for (const Case& c : cases) {
        TerrainTileAtlas atlas;
        TerrainAtlasReset(&atlas, c.tiles);
        EXPECT_EQ(atlas.tileDims[0], c.cx) << c.tiles;
        EXPECT_EQ(atlas.tileDims[1], c.cy) << c.tiles;
        TerrainTileTexture tile;
        // The same tile object is placed repeatedly, so afterwards it holds the position of the
        // last placement.
        for (uint32_t i = 0; i < c.tiles; ++i)
            TerrainAtlasPlaceTile(&atlas, &tile);
        float slot = 1.0f / float(c.cx);
        // The last of n tiles is expected in slot n, counting from 0, so the first tile goes to
        // slot 1 and slot 0 is left for empty entries.
        EXPECT_FLOAT_EQ(tile.atlasPos[0], float(c.tiles % c.cx) * slot) << c.tiles;
        EXPECT_FLOAT_EQ(tile.atlasPos[1], float(c.tiles / c.cx) / float(c.cy)) << c.tiles;
    }
    TerrainTileAtlas atlas;
    TerrainAtlasReset(&atlas, 2); // 2 x 2 slots of 256 texels: a texel is 1/512
    const float pos[2][2] = {{0.5f, 0}, {0, 0.5f}};
    // One entry of each kind: tile 0 with quadrant 1 upright, tile 1 with quadrant 3 turned, and
    // an empty one.
    const uint32_t entries[3] = {0 | 1u << 16, 1 | (TILE_ROTATED | 3) << 16, TILE_NONE << 16};
    float coords[4][3][2];
    TerrainTexQuadCellCoords(atlas, pos, 2, entries, coords);
    const float t = 1.0f / 512;
    // The sum is the tile's origin, an inset of 8.5 texels and half a slot for the right-hand
    // quadrant.
    EXPECT_FLOAT_EQ(coords[0][0][0], 0.5f + 8.5f * t + 0.25f) << "quadrant 1: the right half";
    EXPECT_FLOAT_EQ(coords[0][0][1], 8.5f * t);
    // A quadrant's extent is 0.25 less 17 texels, the inset being taken off at both sides.
    EXPECT_FLOAT_EQ(coords[3][0][0], 0.5f + 8.5f * t + 0.25f + 0.25f - 17 * t);
    EXPECT_FLOAT_EQ(coords[3][1][0], 8.5f * t + 0.25f) << "turned: the last vertex gets s0";
    EXPECT_FLOAT_EQ(coords[0][1][1], 0.5f + 8.5f * t + 0.25f + 0.25f - 17 * t);
    EXPECT_FLOAT_EQ(coords[0][2][0], 0.25f) << "empty: the empty slot's centre";
    EXPECT_FLOAT_EQ(coords[3][2][1], 0.25f + t);
    // Entry 1 names tile 1, so a tile count of 1 must trip the bounds assertion.
    EXPECT_DEATH(TerrainTexQuadCellCoords(atlas, pos, 1, entries, coords), "index < m_count");
}

TEST(TrnBlend, QuadEntriesDropTheFourthPieceOfADiagonalShape) {
    // Types 0, 1, 1, 2: a base, the diagonal mask 6 (corners 1 and 2, two pieces) and corner 3.
    const uint8_t tiles[4] = {4, 5, 5, 6}, types[4] = {0, 1, 1, 2};
    uint32_t entries[3];
    // Mask 6 expands to pieces 0x8001 and 1, which together with the base fill the three entries
    // before corner 3's layer is reached.
    TerrainTexQuadEntries(tiles, types, TrnCornerOrder(types), 3, entries);
    EXPECT_EQ(entries[0], 4u | 3u << 16);
    EXPECT_EQ(entries[1], 5u | 0x8001u << 16);
    EXPECT_EQ(entries[2], 5u | 1u << 16) << "corner 3's piece is the one left out";
    const uint8_t one[4] = {2, 2, 2, 2}, same[4] = {0, 0, 0, 0};
    TerrainTexQuadEntries(one, same, TrnCornerOrder(same), 1, entries);
    EXPECT_EQ(entries[1], TILE_NONE << 16);
    EXPECT_EQ(entries[2], TILE_NONE << 16);
}

namespace {

// A terrain of one tile type whose tile shows sub-square s in colour (s, 2 s, 0), opaque.
struct BlendFixture {
    TerrainObject* terrain;
    TerrainChunk* chunk;
    TerrainTask task;
    BlendFixture() {
        // A side of 6144 units is 64 cells of 96, or two chunks, so chunk (1, 0) used below lies
        // inside the terrain.
        const float rect[4] = {0, 0, 6144, 6144};
        terrain = TerrainCreate(rect, 0);
        uint8_t** lo = terrain->texturing.tiles.tiles[0]->loRes;
        for (uint32_t level = 0; level < TILE_LEVELS; ++level) {
            uint32_t h = 8 >> level;
            for (uint32_t s = 0; s < 16; ++s) {
                // Red alone identifies the sub-square: s is at most 15 and fits its 5 bits, which
                // lets Shown return the red component.
                std::vector<uint8_t> block = Dxt3(Rgb(s, 2 * s, 0), 15);
                // Uses the same layout that the blending reads: the h * h blocks of a sub-square
                // lie together, one sub-square after another.
                for (uint32_t b = 0; b < h * h; ++b)
                    std::copy(block.begin(), block.end(), lo[level] + (s * h * h + b) * 16);
            }
        }
        // Chunk 1 in x gives a nonzero seed and a cell offset of 32, so mixing up chunk-local and
        // terrain-wide cell coordinates would show up.
        chunk = terrain->chunkMgr.GetOrCreate(1, 0, terrain->rect);
        chunk->textureBand = 0;
        task.x = 1;
        task.y = 0;
        // Phase 3 is the one TerrainTexBlendStep works in; it moves the task on to 4 by itself.
        task.phase = 3;
    }
    ~BlendFixture() {
        // The buffers and the chunk are given up first, while the terrain they belong to still
        // exists.
        TerrainTexDropBuffers(terrain);
        terrain->chunkMgr.Release(1, 0);
        TerrainDestroy(terrain);
    }
    // The sub-square a cell of the blended level shows.
    uint32_t Shown(uint32_t level, uint32_t cx, uint32_t cy) {
        uint32_t pitch = (TRN_BLEND_SIDE >> level) / 4, h = 8 >> level;
        // Looks at texel 0 of the cell's first block, which is enough because a sub-square has a
        // single colour. It indexes the buffer by level directly, so the chunk must start at level
        // 0.
        return Texel(terrain->texturing.loResBuffer[level] + (cy * h * pitch + cx * h) * 8, 0)[0];
    }
};

} // namespace

TEST(TrnBlend, EveryLevelShowsTheSameVariantAndCellCodesFixIt) {
    BlendFixture f;
    TerrainMap& map = f.terrain->mapMgr;
    // Four cells share a byte, two bits each with the first cell in the low bits, so cell 41 is
    // bits 2 and 3 of byte 10 in its row.
    const uint32_t rowBytes = map.dims.x / 4;
    map.cellCodes[0 * rowBytes + 32 / 4] = 3;      // cell (32, 0): variant 3
    map.cellCodes[5 * rowBytes + 40 / 4] = 1 << 2; // cell (41, 5): variant 1
    uint64_t budget = 999;
    // One unit short of the price, so the call must refuse and leave the task where it was for the
    // loop below.
    EXPECT_FALSE(TerrainTexBlendStep(f.terrain, &f.task, &budget)) << "1000 units a step";
    uint32_t steps = 0;
    while (f.task.phase == 3) {
        budget = 1000;
        ASSERT_TRUE(TerrainTexBlendStep(f.terrain, &f.task, &budget));
        EXPECT_EQ(budget, 0u);
        ++steps;
    }
    EXPECT_EQ(steps, 32u + 8 + 2 + 1) << "rows per step 1, 4, 16, 32 by level";
    EXPECT_EQ(f.task.phase, 4u);
    uint32_t seen = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            uint32_t shown = f.Shown(0, x, y);
            // Maps the sub-square back to its variant. A colour outside the table would mean that
            // something other than a base piece was drawn.
            const uint32_t* base = std::find(TILE_BASE_SUBSQUARE, TILE_BASE_SUBSQUARE + 4, shown);
            ASSERT_NE(base, TILE_BASE_SUBSQUARE + 4) << "a base sub-square at " << x << "," << y;
            seen |= 1u << (base - TILE_BASE_SUBSQUARE);
            // Fails if the generator is not reseeded between levels, or if cells of some level
            // draw in a different order.
            for (uint32_t level = 1; level < TILE_LEVELS; ++level)
                ASSERT_EQ(f.Shown(level, x, y), shown) << "level " << level << " cell " << x;
        }
    EXPECT_EQ(seen, 15u) << "the generator draws every variant somewhere";
    // Terrain cells 32 and 41 are columns 0 and 9 of this chunk, where the cell codes must
    // override the drawn variants.
    EXPECT_EQ(f.Shown(0, 0, 0), TILE_BASE_SUBSQUARE[3]);
    EXPECT_EQ(f.Shown(0, 9, 5), TILE_BASE_SUBSQUARE[1]);
    // The mip step costs 265, so 264 is the largest budget that must be refused.
    budget = 264;
    EXPECT_FALSE(TerrainTexBlendMips(f.terrain, &f.task, &budget));
    budget = 265;
    ASSERT_TRUE(TerrainTexBlendMips(f.terrain, &f.task, &budget));
    EXPECT_EQ(f.task.phase, 5u);
    uint8_t** image = f.terrain->texturing.loResBuffer;
    // 1024 is 2 to the 10th, so level 10 is the single texel. The tile's base colours have some
    // red, so a filled block cannot start with a zero endpoint.
    EXPECT_NE(LoadU16(image[10]), 0u) << "the 1 x 1 level is filled";
}

TEST(TrnBlend, QuadVerticesShowTheSameVariantsAsTheBlendedTexture) {
    BlendFixture f;
    // Enough for the whole loop without a refill, since 43 steps at 1000 units take 43000.
    uint64_t budget = 1000000;
    while (f.task.phase == 3)
        ASSERT_TRUE(TerrainTexBlendStep(f.terrain, &f.task, &budget));
    TArray<TrnQuadVertex> vertices;
    ChunkBuildQuadVertices(f.terrain, 1, 0, &vertices);
    ASSERT_EQ(vertices.Count(), TRN_QUAD_VERTICES);
    const TerrainTileAtlas& atlas = f.terrain->texturing.tiles.atlas;
    const float* tile = f.terrain->texturing.tiles.tiles[0]->atlasPos;
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t c = 0; c < 32; ++c) {
            const TrnQuadVertex* v = &vertices[4 * (r * 32 + c)];
            // Recovers the quadrant from the first vertex: bit 0 is set in the right half of the
            // slot and bit 1 in the lower half. This works because base pieces are not rotated, so
            // vertex 0 holds the quadrant's first corner.
            uint32_t q = (v[0].texCoord[0][0] - tile[0] >= atlas.slotSize[0] / 2) +
                         2 * (v[0].texCoord[0][1] - tile[1] >= atlas.slotSize[1] / 2);
            // The quadrant number is the variant itself, and the table turns it into the
            // sub-square the blended texture shows for that cell.
            ASSERT_EQ(TILE_BASE_SUBSQUARE[q], f.Shown(0, c, r)) << "cell " << c << "," << r;
            EXPECT_FLOAT_EQ(v[3].texCoord[1][0], atlas.emptyCentre[0] + atlas.texelSize[0])
                << "one tile type: layer 1 is empty";
        }
    const TrnQuadVertex* cell = &vertices[4 * (3 * 32 + 2)]; // cell (2, 3)
    EXPECT_FLOAT_EQ(cell[0].position[0], f.terrain->rect[0] + 3072 + 2 * 96);
    // y runs down from the top edge of the rectangle, and vertex 3 is the cell's far corner, so
    // row 3 gives 4 cell sizes.
    EXPECT_FLOAT_EQ(cell[3].position[1], f.terrain->rect[3] - 4 * 96);
    EXPECT_FLOAT_EQ(cell[1].texCoord[3][0], 3.0f / 32) << "set 3 spans the chunk";
    EXPECT_FLOAT_EQ(cell[2].texCoord[3][1], 4.0f / 32);
    EXPECT_FLOAT_EQ(cell[0].normal[2], -2.0f);
    uint16_t indices[TRN_QUAD_CELL_INDICES];
    ChunkQuadIndices(indices);
    // Two triangles per cell share the edge between vertices 1 and 2. The next cell starts at 4
    // because cells do not share vertices.
    const uint16_t first[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    EXPECT_TRUE(std::equal(first, first + 12, indices));
    EXPECT_EQ(indices[TRN_QUAD_CELL_INDICES - 1], TRN_QUAD_VERTICES - 1);
}

TEST(TrnBlend, TileIdsPastTheTileTexturesReadAsTileZero) {
    BlendFixture f;
    std::vector<uint8_t> types(70);
    // Gives each id its own type number, so a type of 0 below can only come from tile 0.
    for (uint32_t i = 0; i < 70; ++i)
        types[i] = uint8_t(i);
    TerrainMapSetTileTypes(&f.terrain->mapMgr, 70, types.data());
    TerrainTexSetTiles(f.terrain, nullptr); // at most 63 tile textures
    ASSERT_EQ(f.terrain->texturing.tiles.tiles.Count(), 63u);
    // Map cell (40, 3) is corner 3 of cell (39, 2). It lies in the fixture's chunk, so the
    // blending and the vertex build below meet it too.
    f.terrain->mapMgr.tileMap.Cell(40, 3) = 66; // a type without a tile texture
    uint8_t tiles[4], cellTypes[4];
    TrnCellTiles(f.terrain, 39, 2, tiles, cellTypes);
    // Id 66 is within the 70 types but past the 63 textures, so the smaller limit decides and both
    // tile and type fall back to 0.
    EXPECT_EQ(tiles[3], 0u);
    EXPECT_EQ(cellTypes[3], 0u);
    uint64_t budget = 1000000;
    while (f.task.phase == 3)
        ASSERT_TRUE(TerrainTexBlendStep(f.terrain, &f.task, &budget));
    TArray<TrnQuadVertex> vertices;
    // Without the fallback, tile 66 would reach the bounds assertion in TerrainTexQuadCellCoords.
    ChunkBuildQuadVertices(f.terrain, 1, 0, &vertices); // no "index < m_count"
    EXPECT_EQ(vertices.Count(), TRN_QUAD_VERTICES);
}
