#include "base/rtl/handle.h"
#include "engine/gr/grtest.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnupdate.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr uint32_t CHUNKS = 32, RADIUS = 3, CAMERA = 10; // camera over chunk (10, 10)
constexpr uint32_t WINDOW = 25, CENTRE = 12;

// A flat terrain built and textured whole around the camera on the recording device, so
// every chunk of the active rectangle has its model.
class TrnDraw : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        const float rect[4] = {0, 0, 3072.0f * CHUNKS, 3072.0f * CHUNKS};
        terrain = TerrainCreate(rect, 0);
        TerrainSetDetailLevel(1);
        TerrainSetViewDistance(terrain, 3072.0f * RADIUS);
        TerrainSetBudget(terrain, 2);
        const float eye[3] = {3072.0f * CAMERA + 1536, rect[3] - 3072.0f * CAMERA - 1536, -2000};
        const float target[3] = {eye[0], eye[1], 0};
        TerrainUpdate(terrain, eye, target, 1);
    }
    void TearDown() override {
        TerrainDestroy(terrain);
        GrRecorded::TearDown();
    }
    // The chunks whose models the visibility rows hand over.
    std::set<std::pair<uint32_t, uint32_t>> Drawn(const uint32_t rows[WINDOW]) {
        TArray<HandleRec*> models;
        TerrainAddModels(terrain, rows, &models);
        std::set<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t y = 0; y < CHUNKS; ++y)
            for (uint32_t x = 0; x < CHUNKS; ++x)
                for (HandleRec* model : models)
                    if (model && model == TerrainGetChunkModel(terrain, x, y))
                        out.insert({x, y});
        EXPECT_EQ(out.size(), models.Count()) << "only chunk models, each once";
        return out;
    }
    TerrainObject* terrain = nullptr;
};

} // namespace

TEST_F(TrnDraw, TheVisibilityWindowCentresOnTheCameraChunkInsideTheActiveRectangle) {
    ASSERT_EQ(TerrainGetTaskCount(terrain), 0u);
    uint32_t all[WINDOW];
    for (uint32_t& row : all)
        row = (1u << WINDOW) - 1;
    std::set<std::pair<uint32_t, uint32_t>> drawn = Drawn(all);
    EXPECT_EQ(drawn.size(), (2 * RADIUS + 1) * (2 * RADIUS + 1)) << "the active rectangle only";
    EXPECT_EQ(drawn.count({CAMERA - RADIUS, CAMERA + RADIUS}), 1u);
    EXPECT_EQ(drawn.count({CAMERA + RADIUS + 1, CAMERA}), 0u);

    // Row r, bit b: the chunk (camera x + b - 12, camera y + r - 12).
    struct Case {
        uint32_t row, bit;
        uint32_t x, y;
    } cases[] = {{CENTRE, CENTRE, CAMERA, CAMERA},
                 {CENTRE - 2, CENTRE + 1, CAMERA + 1, CAMERA - 2},
                 {CENTRE + RADIUS, CENTRE - RADIUS, CAMERA - RADIUS, CAMERA + RADIUS}};
    for (const Case& c : cases) {
        uint32_t rows[WINDOW] = {};
        rows[c.row] = 1u << c.bit;
        std::set<std::pair<uint32_t, uint32_t>> one = Drawn(rows);
        EXPECT_EQ(one, (std::set<std::pair<uint32_t, uint32_t>>{{c.x, c.y}}))
            << "row " << c.row << ", bit " << c.bit;
    }
    uint32_t outside[WINDOW] = {};
    outside[CENTRE] = 1u << (CENTRE + RADIUS + 1); // visible, but no chunk of the rectangle
    EXPECT_TRUE(Drawn(outside).empty());

    // A chunk that is not built hands over nothing even when seen.
    terrain->chunkMgr.Get(CAMERA, CAMERA)->flags &= ~CHUNK_FLAG_BUILT;
    uint32_t centre[WINDOW] = {};
    centre[CENTRE] = 1u << CENTRE;
    EXPECT_TRUE(Drawn(centre).empty());
    terrain->chunkMgr.Get(CAMERA, CAMERA)->flags |= CHUNK_FLAG_BUILT;
}
