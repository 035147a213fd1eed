/*
 * Exercises the outline code on a terrain of 5 x 5 chunks with synthetic heights. One test
 * compares the vertices and indices of a line with worked values, one checks which chunks get
 * markers, and the last toggles the debug flag and follows the model handle in the chunk's slot.
 * All of them use the OutlineTerrain holder, which destroys its terrain at the end of the scope,
 * so a chunk taken from it is released before that.
 */
#include "engine/map/terrain/trnoutline.h"

#include "base/rtl/handle.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtest.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

namespace {

struct OutlineTerrain {
    TerrainObject* terrain;
    OutlineTerrain() {
        const float rect[4] = {1000, 2000, 1000 + 5 * 3072.0f, 2000 + 5 * 3072.0f};
        terrain = TerrainCreate(rect, 0);
        // No two samples share a height, as x stays below 1000: sample (33, 64) is -64033. Swapped
        // axes or a step off by one would show.
        for (uint32_t y = 0; y <= 160; ++y)
            for (uint32_t x = 0; x <= 160; ++x)
                terrain->mapMgr.heights.Cell(x, y) = -float(x + 1000 * y);
    }
    ~OutlineTerrain() { TerrainDestroy(terrain); }
};

} // namespace

TEST(TrnOutline, AStepRaisesTwoStripsTowardLinesBesideTheGround) {
    OutlineTerrain f;
    TArray<float> p;
    TArray<uint16_t> i;
    // 500 is not the world y of row 64, so the test also shows that the line lies at the
    // coordinate passed in.
    TrnOutlineLine(f.terrain, 32, 64, true, 500.0f, &p, &i);
    ASSERT_EQ(p.Count(), 32u * 6 * 3);
    ASSERT_EQ(i.Count(), 32u * 12);
    const float hA = -float(32 + 64000), hB = -float(33 + 64000);
    const float xA = 1000 + 96.0f * 32, xB = xA + 96;
    const float golden[6][3] = {{xA, 512, hA - 50}, {xA, 488, hA - 50}, {xB, 488, hB - 50},
                                {xB, 512, hB - 50}, {xA, 500, hA},      {xB, 500, hB}};
    for (uint32_t v = 0; v < 6; ++v)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(p[3 * v + c], golden[v][c]) << "vertex " << v << " coordinate " << c;
    // The first step's indices moved up by its six vertices.
    const uint16_t second[12] = {10, 8, 7, 10, 11, 8, 10, 9, 11, 10, 6, 9};
    for (uint32_t k = 0; k < 12; ++k)
        EXPECT_EQ(i[12 + k], second[k]) << "the second step's index " << k;
    p.Shrink(0);
    i.Shrink(0);
    TrnOutlineLine(f.terrain, 32, 64, false, 700.0f, &p, &i);
    EXPECT_EQ(p[0], 688.0f);
    EXPECT_EQ(p[3 * 2 + 1], 2000 + 5 * 3072.0f - 96 * 65) << "B lies one sample down";
}

TEST(TrnOutline, MarkersStandOnTheSecondRowsAndColumnsInsideTheFirstAndLast) {
    OutlineTerrain f; // 5 x 5 chunks
    // Chunk (4, 3) lies on the second-to-last row but in the last column, so it gets no mark.
    struct Case {
        uint32_t x, y, marks;
    } cases[] = {{1, 2, OUTLINE_MARK_COLUMN},
                 {3, 2, OUTLINE_MARK_COLUMN},
                 {2, 1, OUTLINE_MARK_ROW},
                 {1, 1, 3},
                 {1, 0, 0},
                 {0, 1, 0},
                 {2, 2, 0},
                 {4, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TrnOutlineMarks(f.terrain, c.x, c.y), c.marks) << c.x << "," << c.y;
}

class TrnOutlineModel : public GrRecorded {};

TEST_F(TrnOutlineModel, TheFlagBuildsOneModelWithItsMarkersAndDropsIt) {
    OutlineTerrain f;
    // Chunk (1, 1) has both marks, so its model reaches the full count of three submodels.
    TerrainChunk* chunk = f.terrain->chunkMgr.GetOrCreate(1, 1, f.terrain->rect);
    TrnUpdateOutline(f.terrain, chunk);
    EXPECT_EQ(chunk->handles[CHUNK_OUTLINE_MODEL], nullptr) << "the flag is clear";
    TerrainToggleOutlineDebug(f.terrain);
    TrnUpdateOutline(f.terrain, chunk);
    HandleRec* model = chunk->handles[CHUNK_OUTLINE_MODEL];
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(IGrModelFromHandle(model)->m_submodel.Count(), 3u) << "outline, row, column";
    TrnUpdateOutline(f.terrain, chunk);
    EXPECT_EQ(chunk->handles[CHUNK_OUTLINE_MODEL], model) << "kept while the flag stays";
    TerrainToggleOutlineDebug(f.terrain);
    TrnUpdateOutline(f.terrain, chunk);
    EXPECT_EQ(chunk->handles[CHUNK_OUTLINE_MODEL], nullptr);
    f.terrain->chunkMgr.Release(1, 1);
}
