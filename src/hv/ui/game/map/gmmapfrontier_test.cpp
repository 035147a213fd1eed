#include "hv/ui/game/map/gmmapfrontier.h"
#include "hv/ui/game/map/gmmapfrontierint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/file/fileapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grtest.h"
#include "hv/ui/game/map/gmmaptestenv.h"
#include "hv/ui/game/map/gmmaptestframes.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace {

using gmmaptest::S;

const GmMapFrontierField FIELD = GmMapFrontierMakeField(20, 500, 1000, 0);

TEST(GmMapFrontier, FieldFallsOffAndPointsAwayFromTheOtherState) {
    const std::vector<GmMapFrontierPoint> one = {{1, 0, 0, 0}};
    struct Case {
        const char* name;
        float x, y;
        float value, gradientX;
    } cases[] = {
        // Inside the falloff start: w = 1 / (d / 20 + 1) = 1/6; value 1 - 1 / (1 + w) = 1/7;
        // gradient -k w^2 times fA / A.
        {"inside s", 100, 0, 1.0f / 7, -0.05f / 36 * 6 / 7},
        // Between s and e the kernel falls linearly from 1/26 at 500 to 0 at 1000.
        {"between s and e", 600, 0, 1 - 1 / (1 + 400.0f / 13000),
         -1.0f / 13000 * (1 / (1 + 400.0f / 13000))},
        {"at e nothing", 1000, 0, 0, 0},
        {"at the point: flat", 0, 0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        const GmMapFrontierSample s = GmMapFrontierEvaluate(FIELD, one, 0, c.x, c.y);
        EXPECT_NEAR(s.value, c.value, 1e-6) << c.name;
        EXPECT_NEAR(s.gradient[0], c.gradientX, 1e-7) << c.name;
        EXPECT_EQ(s.gradient[1], 0.0f) << c.name;
        EXPECT_EQ(s.other, 0.0f) << c.name;
    }
    // Halfway between two states the field is zero and falls toward the other state.
    const std::vector<GmMapFrontierPoint> two = {{1, 0, 0, 0}, {2, 1, 200, 0}};
    const GmMapFrontierSample mid = GmMapFrontierEvaluate(FIELD, two, 0, 100, 0);
    EXPECT_NEAR(mid.value, 0, 1e-6);
    EXPECT_NEAR(mid.gradient[0], -2 * 0.05f / 36 * 6 / 7, 1e-7);
    EXPECT_NEAR(mid.other, 1.0f / 6, 1e-6);
    // The threshold shifts the value.
    const GmMapFrontierSample shifted =
        GmMapFrontierEvaluate(GmMapFrontierMakeField(20, 500, 1000, 0.25f), two, 0, 100, 0);
    EXPECT_NEAR(shifted.value, -0.25f, 1e-6);
}

TEST(GmMapFrontier, RasterCoversThePointsGrownByTheFalloff) {
    GmMapFrontierRaster raster = {};
    ASSERT_TRUE(GmMapFrontierRasterBounds({{1, 0, 0, 0}, {2, 1, 100, -50}}, 1000, 25, &raster));
    EXPECT_EQ(raster.x0, -1000.0f);
    EXPECT_EQ(raster.y0, -1050.0f);
    EXPECT_EQ(raster.columns, 84u); // 2100 / 25
    EXPECT_EQ(raster.rows, 82u);    // 2050 / 25
    // A falloff that is not a number is taken as 1000.
    ASSERT_TRUE(GmMapFrontierRasterBounds({{1, 0, 0, 0}}, NAN, 30, &raster));
    EXPECT_EQ(raster.columns, 67u); // ceil(2000 / 30)
    // No points and an infinite falloff give a box that is not a number: logged, refused.
    LogQueue* queue = LogQueueOpen(0);
    EXPECT_FALSE(GmMapFrontierRasterBounds({}, INFINITY, 25, &raster));
    int severity = -1;
    const char16_t* line = LogQueuePop(queue, &severity);
    ASSERT_TRUE(line);
    EXPECT_EQ(std::u16string(line).rfind(u"NaN from CalculateRasterBounds: ", 0), 0u);
    EXPECT_EQ(severity, 0);
    LogQueueClose(queue);
    // A raster too large to walk is refused rather than allocated.
    EXPECT_FALSE(GmMapFrontierRasterBounds({{1, 0, 0, 0}}, 1e7f, 25, &raster));
}

TEST(GmMapFrontier, ContourChainsAreContinuousClosedLoopsOnTheZeroLine) {
    const std::vector<GmMapFrontierPoint> points = {{1, 0, 0, 0}, {2, 1, 90, 40}, {3, 0, -60, 500}};
    GmMapFrontierRaster raster;
    ASSERT_TRUE(GmMapFrontierRasterBounds(points, FIELD.e, 25, &raster));
    for (uint32_t state = 0; state < 2; ++state) {
        const auto chains = GmMapFrontierExtract(FIELD, points, state, raster, 25);
        ASSERT_FALSE(chains.empty()) << "state " << state;
        bool touchesOther = false;
        for (const auto& chain : chains) {
            ASSERT_GE(chain.size(), 4u);
            // The raster reaches past every kernel: contours close inside it.
            EXPECT_EQ(chain.front().x, chain.back().x);
            EXPECT_EQ(chain.front().y, chain.back().y);
            for (size_t i = 1; i < chain.size(); ++i) {
                const float step =
                    std::hypot(chain[i].x - chain[i - 1].x, chain[i].y - chain[i - 1].y);
                EXPECT_LE(step, 25 * std::sqrt(2.0f) + 0.01f) << "a chain jumps";
            }
            for (const GmMapFrontierCrossing& c : chain) {
                const GmMapFrontierSample s = GmMapFrontierEvaluate(FIELD, points, state, c.x, c.y);
                EXPECT_NEAR(s.value, 0, 0.02) << c.x << "," << c.y;
                touchesOther |= c.other > GM_MAP_FRONTIER_RAMP_HIGH;
            }
        }
        EXPECT_TRUE(touchesOther) << "the border between the states is part of a chain";
    }
}

TEST(GmMapFrontier, AlphaRampsOverTheOtherStatesDensity) {
    const float ramp[2] = {0.17f, 0.18f};
    const struct {
        float other;
        uint32_t alpha;
    } cases[] = {{0, 0}, {0.17f, 0}, {0.175f, 127}, {0.18f, 255}, {0.9f, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(GmMapFrontierAlpha(c.other, ramp), c.alpha) << c.other;
}

TEST(GmMapFrontier, StripsSkipTransparentSegmentsAndWrapTheirTexture) {
    const float ramp[2] = {0.17f, 0.18f};
    // A straight chain along x with the gradient along +y: outer vertices 32 below.
    std::vector<GmMapFrontierCrossing> chain;
    const float others[6] = {0.5f, 0.5f, 0, 0, 0.5f, 0.5f};
    for (int i = 0; i < 6; ++i)
        chain.push_back({float(i) * 16, 0, {0, 2}, others[i]});
    std::vector<GmMapFrontierVertex> vertices;
    std::vector<uint16_t> indices;
    GmMapFrontierBuildStrips({chain}, 0.5f, ramp, &vertices, &indices);
    // Segments 0-1, 1-2 and 3-4, 4-5 are shown; 2-3 is transparent at both ends and the strip
    // starts again at 3.
    ASSERT_EQ(vertices.size(), 12u);
    ASSERT_EQ(indices.size(), 24u);
    EXPECT_EQ(vertices[0].y, 0.0f);
    EXPECT_EQ(vertices[1].y, -32.0f);
    EXPECT_EQ(vertices[1].v, 1.0f);
    EXPECT_EQ(vertices[0].v, 0.0f);
    EXPECT_EQ(vertices[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(vertices[4].color, 0x00FFFFFFu);
    EXPECT_FLOAT_EQ(vertices[2].u, 16.0f / 32 * 0.5f); // one step: 16 along over a 32 offset
    EXPECT_EQ(vertices[6].x, 48.0f);                   // the piece after the gap restarts at 3
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // A long chain wraps u back by 1000 and restarts the strip there.
    std::vector<GmMapFrontierCrossing> longChain;
    for (int i = 0; i < 40; ++i)
        longChain.push_back({float(i) * 3200, 0, {0, 1}, 1});
    vertices.clear();
    indices.clear();
    GmMapFrontierBuildStrips({longChain}, 1, ramp, &vertices, &indices); // 100 a step
    for (const GmMapFrontierVertex& v : vertices)
        EXPECT_LE(std::fabs(v.u), 1000.0f);
    EXPECT_GT(vertices.size(), 80u); // a re-emitted pair at every wrap
    EXPECT_EQ(indices.size(), 39u * 6);
}

class GmMapFrontierModels : public GrRecorded {};

TEST_F(GmMapFrontierModels, ModelsFollowTheLocationStatesOfWorldTwo) {
    gmmaptest::Scope scope;
    S().worldMissions = {10, 11, 12};
    for (uint32_t mission : {10u, 11u, 12u}) {
        S().At(mission)[CONST_MISSION_WORD_WORLD] = 2;
        S().At(mission)[CONST_MISSION_WORD_MAP_X] = 100 + mission * 30;
        S().At(mission)[CONST_MISSION_WORD_MAP_Y] = 200;
    }
    S().At(10)[CONST_MISSION_WORD_GUILD_SIDE] = 0;
    S().At(11)[CONST_MISSION_WORD_GUILD_SIDE] = 1;
    S().At(12)[CONST_MISSION_WORD_GUILD_SIDE] = 1;

    GmMapFrontier* other = GmMapFrontierCreate(0, 2);
    GmMapFrontierUpdate(other);
    std::vector<HGrModel> models;
    GmMapFrontierGetModels(other, &models);
    EXPECT_TRUE(models.empty()) << "only map kind 2 has a frontier";
    GmMapFrontierDestroy(other);

    GmMapFrontier* frontier = GmMapFrontierCreate(GM_MAP_FRONTIER_KIND, 2);
    GmMapFrontierGetModels(frontier, &models);
    EXPECT_TRUE(models.empty()) << "no control points, no geometry";
    GmMapFrontierUpdate(frontier);
    ASSERT_EQ(frontier->points.size(), 3u);
    EXPECT_EQ(frontier->points[0].y, -200.0f);
    GmMapFrontierGetModels(frontier, &models);
    ASSERT_EQ(models.size(), 2u);
    for (HGrModel model : models)
        HandleClose(model);
    models.clear();
    // The same field twice, or an unchanged map, rebuilds nothing.
    GmMapFrontierSetField(frontier, 20, 500, 1000, 0.00005f);
    GmMapFrontierUpdate(frontier);
    EXPECT_FALSE(frontier->records[0].dirty || frontier->records[1].dirty);
    GmMapFrontierSetField(frontier, 20, 500, 900, 0);
    EXPECT_TRUE(frontier->records[0].dirty && frontier->records[1].dirty);
    GmMapFrontierGetModels(frontier, &models);
    for (HGrModel model : models)
        HandleClose(model);
    models.clear();
    // A location without a control point leaves the field; both models are rebuilt.
    S().At(12)[CONST_MISSION_WORD_GUILD_SIDE] = GM_MAP_SIDE_NONE;
    GmMapFrontierUpdate(frontier);
    EXPECT_EQ(frontier->points.size(), 2u);
    EXPECT_TRUE(frontier->records[0].dirty && frontier->records[1].dirty);
    GmMapFrontierDestroy(frontier);
}

TEST(GmMapFrontierDeath, FieldAndModelListAreChecked) {
    EXPECT_DEATH(GmMapFrontierMakeField(20, 1000, 500, 0),
                 "falloffStartDistance < falloffEndDistance");
    GmMapFrontier* frontier = GmMapFrontierCreate(0, 2);
    std::vector<HGrModel> models = {nullptr};
    EXPECT_DEATH(GmMapFrontierGetModels(frontier, &models), "!frontierModels->Count\\(\\)");
    EXPECT_DEATH(GmMapFrontierGetModels(frontier, nullptr), "frontierModels");
    GmMapFrontierDestroy(frontier);
}

using GmMapFrontierContent = gmmaptest::FramesTest<gmtestkit::GmViewTest>;

TEST_F(GmMapFrontierContent, TheDemoArchiveHoldsBothBandTextures) {
    for (const uint32_t id : {GM_MAP_FRONTIER_TEXTURE_0, GM_MAP_FRONTIER_TEXTURE_1})
        EXPECT_TRUE(FileIdStreamExists(nullptr, id, 0)) << id;
}

} // namespace
