/*
 * Checks the map view against a recording graphics device and the demo archive, and checks some of
 * its calculations on plain numbers. The fixture owns one view: a test makes it, drives it through
 * the setters, MapViewUpdate and the draw calls, then reads the view's internal records directly,
 * such as chunks, waiting, fading, renderList and groupEnds. Fades and ageing advance by the
 * seconds passed to MapViewUpdate, not by the wall clock, so they can be stepped exactly. Chunk
 * files do arrive from another thread, so a test that counts loaded chunks waits for the files
 * before it updates. The GmMapViewSteps tests need neither the fixture nor a view.
 */
#include "hv/ui/game/map/gmmapview.h"
#include "hv/ui/game/map/gmmapviewint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/rtl/log.h"
#include "engine/gr/record/recapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constworld.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace {

// Infinity stands for a position that is not set. Unlike NaN it compares equal to itself, so the
// tests can check for it with EXPECT_EQ.
constexpr float HIDDEN = std::numeric_limits<float>::infinity();
constexpr uint32_t WORLD = 1; // 4 x 8 chunks, parchment and satellite 1 x 2

// Reads the colour of the first submodel only. The alpha is the top byte, which the tests extract
// with a shift by 24.
uint32_t ColorOf(HGrModel model) {
    return IGrModelFromHandle(model)->m_submodel[0].m_color;
}

// The map view of world 1 over the demo archive, on the dialog host's recording device.
class GmMapViewTest : public gmtestkit::GmViewTest {
protected:
    // A fatal failure while opening the archive ends SetUp, and gtest then skips the test body, so
    // no test runs without its data.
    void SetUp() override {
        GmViewTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    }
    // The order matters: the flush needs the device, the view goes next, and the base class is
    // torn down last. A test that made no view passes null to MapViewDestroy, which is allowed.
    void TearDown() override {
        GrDeviceFlush(m_device); // drawn models leave the render queue
        MapViewDestroy(m_mapView);
        m_mapView = nullptr;
        GmViewTest::TearDown();
    }
    // The fixture keeps just the latest pointer, so a test that wants a second view must destroy
    // the first one itself.
    MapView* Make(uint32_t options = 0) {
        m_mapView = MapViewCreate(WORLD, options);
        return m_mapView;
    }
    // A chunk has a record before it has a model, so this number can be lower than chunks.size()
    // while files are still on their way.
    size_t ModelledChunks() const {
        size_t count = 0;
        for (const auto& [key, chunk] : m_mapView->chunks)
            count += chunk->model != nullptr;
        return count;
    }
    // The archive reads chunk files on its own thread: waits until every waiting chunk's
    // bytes are in, so that what an update does depends on the view alone.
    void WaitForFiles() {
        // Sleeps a millisecond between tries, so it gives up after roughly ten seconds. With
        // nothing waiting, all_of is true for the empty list and the function returns at once.
        for (int tries = 0; tries < 10000; ++tries) {
            const bool ready = std::all_of(m_mapView->waiting.begin(), m_mapView->waiting.end(),
                                           [](MapViewChunk* c) { return FileIsReady(c->file); });
            if (ready)
                return;
            usleep(1000);
        }
        // FAIL leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop the test as well.
        FAIL() << "chunk files never arrived";
    }
    MapView* m_mapView = nullptr;
};

TEST_F(GmMapViewTest, CreationReadsTheWorldRow) {
    MapView* view = Make();
    const ConstWorldRow* row = ConstWorldGetData(WORLD);
    EXPECT_EQ(view->satelliteSize, 256u); // 4 chunks x 64 over one texture
    EXPECT_EQ(view->satelliteTextures.size(), size_t(row->satelliteCX * row->satelliteCY));
    EXPECT_EQ(IGrModelFromHandle(view->parchmentModel)->m_submodel.Count(),
              row->parchmentCX * row->parchmentCY);
    EXPECT_EQ(IGrModelFromHandle(view->satelliteModel)->m_submodel.Count(), 2u);
    EXPECT_EQ(view->worldRect.x0, float(row->originX));
    // The view keeps its rectangles with y pointing up while the world row counts y downward, so
    // the row's south edge, negated, becomes the smaller value y0.
    EXPECT_EQ(view->worldRect.y0, -float(row->originY + row->height));
    EXPECT_EQ(view->limits.x1, view->worldRect.x1);
    EXPECT_EQ(view->borderRect.y1, view->worldRect.y1);
    EXPECT_FALSE(view->driftA || view->driftB) << "no drifting overlays without option 0";
    EXPECT_TRUE(view->paperModel && view->trailModel);
    EXPECT_TRUE(view->frontierModels.empty()) << "world 1 is not of the frontier's kind";
    EXPECT_FALSE(view->borderModel) << "built by the first border change";
    EXPECT_EQ(view->questEntries[0].x, HIDDEN);
    // The fixture would lose the first view if the pointer were simply replaced. From here on the
    // local view pointer dangles, so the remaining check goes through m_mapView.
    MapViewDestroy(m_mapView);
    m_mapView = MapViewCreate(WORLD, MAP_VIEW_OPTION_DRIFT);
    EXPECT_TRUE(m_mapView->driftA && m_mapView->driftB);
}

TEST_F(GmMapViewTest, ChunksLoadAtOnceFirstThenOnePerUpdateFadeAndAge) {
    MapView* view = Make();
    MapViewSetViewRect(view, {0, 0, 512, 512});
    EXPECT_EQ(view->visibleCount[0], 2u);
    EXPECT_EQ(view->visibleCount[1], 2u);
    ASSERT_EQ(view->chunks.size(), 4u);
    EXPECT_EQ(ModelledChunks(), 4u) << "the first visible pass loads at once";
    EXPECT_EQ(view->materialFlags, MAP_VIEW_DETAIL_WORKS);
    EXPECT_TRUE(view->fading.empty()) << "no fade-in for the first picture";

    MapViewSetViewRect(view, {1100, 2100, 1600, 2600}); // chunks (2..3, 4..5)
    EXPECT_EQ(view->firstChunk[0], 2);
    EXPECT_EQ(view->firstChunk[1], 4);
    EXPECT_EQ(view->waiting.size(), 4u);
    ASSERT_NO_FATAL_FAILURE(WaitForFiles());
    // The view's clock is still 0 before this call, since setting a view rectangle does not
    // advance it. The four updates of 0.1 bring it to 0.4.
    MapViewUpdate(view, 0.1f);
    EXPECT_EQ(view->waiting.size(), 3u) << "one chunk finishes per update";
    ASSERT_EQ(view->fading.size(), 1u);
    // Loaded this update: the fade step of the same update already ran.
    EXPECT_FLOAT_EQ(view->fading[0]->fade, 0.15f);
    // This update gives the first chunk a fade step and loads the second. The next one completes
    // the first, steps the second and loads the third, which leaves two chunks fading.
    MapViewUpdate(view, 0.1f);
    MapViewUpdate(view, 0.1f);
    EXPECT_EQ(view->fading.size(), 2u) << "the first finished fading";
    MapViewUpdate(view, 0.1f);
    EXPECT_TRUE(view->waiting.empty());
    EXPECT_EQ(ModelledChunks(), 8u);

    // Out of view for more than ten seconds of the view's clock: gone.
    MapViewUpdate(view, 9.5f); // clock 9.9: the first chunks were last seen at 0
    EXPECT_EQ(view->chunks.size(), 8u);
    // The clock reaches 10.1, more than ten seconds after the first four chunks were last seen, so
    // they are dropped and the four visible ones remain.
    MapViewUpdate(view, 0.2f);
    EXPECT_EQ(view->chunks.size(), 4u);
    for (const auto& [key, chunk] : view->chunks)
        EXPECT_GE(chunk->y, 4u) << "only the visible chunks stay";
    // Cells outside the world never get a record.
    MapViewSetViewRect(view, {-600, -600, -100, -100});
    EXPECT_EQ(view->chunks.size(), 4u);
}

TEST_F(GmMapViewTest, ADetailMaterialTheDeviceRefusesTurnsChunksOff) {
    // The answer is set before the view exists, so the refusal holds whether the material is built
    // at creation or by the first view rectangle.
    RecSetAnswer(DDI_CMD_BUILD_SHADER, DDI_ERR_FAILED);
    MapView* view = Make();
    MapViewSetViewRect(view, {0, 0, 100, 100});
    // The device accepts shaders again from here, so the checks below show that the view remembers
    // the refusal and does not try again.
    RecClearAnswers();
    EXPECT_EQ(view->materialFlags, MAP_VIEW_DETAIL_FAILED);
    EXPECT_EQ(ModelledChunks(), 0u);
    const size_t records = view->chunks.size();
    MapViewSetViewRect(view, {1024, 1024, 1100, 1100});
    EXPECT_EQ(view->chunks.size(), records) << "no new chunk records once refused";
    MapViewSetDetailBlend(view, 1);
    MapViewBuildDrawList(view);
    // groupEnds holds running totals that start at 0, so the difference of two neighbours is the
    // size of one group. At blend 1 the second group is the chunks.
    EXPECT_EQ(view->groupEnds[2] - view->groupEnds[1], 0u) << "no chunk drawn";
}

TEST_F(GmMapViewTest, DrawGroupsFollowTheDetailBlend) {
    MapView* view = Make(MAP_VIEW_OPTION_DRIFT);
    MapViewSetViewRect(view, {0, 0, 512, 512});
    MapViewSetLimits(view, {300, 200, 1800, 1600});
    MapViewSetOpacity(view, 0.5f);
    MapViewSetShowExplored(view, 1);
    // Each list of ends is cumulative. At blend 1 the parchment ends at 1, four chunks end at 5,
    // the empty frontier also ends at 5, the paper at 6 and the last four models at 10. At 0.5
    // both chunks and satellite are drawn, hence one more group and 11 models. Opacity 0.5 caps
    // alpha at 127, which is 255 x 0.5 rounded down.
    struct Case {
        float blend;
        std::vector<uint32_t> ends;
        uint32_t chunkAlpha, paper, markerAlpha;
    } cases[] = {
        // parchment | chunks | frontier | paper | drift B, drift A, trail, border
        {1.0f, {0, 1, 5, 5, 6, 10}, 127, 0x7F7F7F7F, 127},
        // parchment | satellite | frontier | paper | last
        {0.0f, {0, 1, 2, 2, 3, 7}, 0, 0, 127},
        // parchment | chunks | satellite | frontier | paper | last
        {0.5f, {0, 1, 5, 6, 6, 7, 11}, 107, 0x3F3F3F3F, 63},
    };
    for (const Case& c : cases) {
        MapViewSetDetailBlend(view, c.blend);
        MapViewBuildDrawList(view);
        EXPECT_EQ(view->groupEnds, c.ends) << "blend " << c.blend;
        EXPECT_EQ(view->renderList[0], view->parchmentModel);
        EXPECT_EQ(ColorOf(view->parchmentModel), 0x7FFFFFFFu);
        if (c.blend > 0) {
            EXPECT_EQ(ColorOf(view->renderList[1]) >> 24, c.chunkAlpha) << "blend " << c.blend;
        }
        // The satellite is in the list only below full detail, so its colour is checked only then.
        // Where it is drawn, its alpha equals the expected marker alpha, and one column serves
        // both.
        if (c.blend < 1) {
            EXPECT_EQ(ColorOf(view->satelliteModel) >> 24, c.markerAlpha) << "blend " << c.blend;
        }
        EXPECT_EQ(ColorOf(view->paperModel), c.paper) << "blend " << c.blend;
        EXPECT_EQ(view->markerAlpha, c.markerAlpha) << "blend " << c.blend;
        EXPECT_EQ(view->drawnEntry, 1u) << "no arrow set";
        EXPECT_EQ(view->renderList.back(), view->borderModel);
        // MapViewBuildDrawList appends to the lists and only drawing empties them, so each round
        // clears them by hand. groupEnds must keep its leading 0, the start of the first group.
        view->renderList.clear();
        view->groupEnds.assign(1, 0);
    }
    // Drift A fades in as the detail blend drops below 0.95.
    MapViewSetDetailBlend(view, 0.85f);
    MapViewBuildDrawList(view);
    // Opacity 0.5 allows at most 127, so 63 means the overlay is about half faded in, 0.1 below
    // its threshold.
    EXPECT_EQ(ColorOf(view->driftA) >> 24, 63u);
    view->renderList.clear();
    view->groupEnds.assign(1, 0);
    MapViewDraw(view); // renders and empties the lists
    EXPECT_TRUE(view->renderList.empty());
    EXPECT_EQ(view->groupEnds, std::vector<uint32_t>{0});
}

TEST_F(GmMapViewTest, BorderBandIsWideOnlyOverTheWorld) {
    MapView* view = Make();
    // The first change of limits also builds the border model, which is absent after creation.
    MapViewSetLimits(view, {300, 200, 1800, 1600});
    ASSERT_TRUE(view->borderModel);
    GmMapRectF inner;
    float band = 0;
    MapViewBorderShape(*view, &inner, &band);
    EXPECT_EQ(band, 85.0f);
    EXPECT_EQ(inner.x0, 304.0f); // inset 4 x (2 - 1)
    EXPECT_EQ(inner.y1, -204.0f);
    MapViewSetLimits(view, {3000, 200, 3500, 600}); // east of the world's land
    MapViewBorderShape(*view, &inner, &band);
    EXPECT_EQ(band, 16.0f);
    // A draw rectangle past the border widens it; one inside leaves it.
    const GmMapRectF before = view->borderRect;
    MapViewSetDrawRect(view, {3100, 300, 3200, 400});
    EXPECT_EQ(view->borderRect.x0, before.x0);
    // This rectangle passes the border on all four sides, so the border takes its edges. The y
    // values swap and change sign: 700 becomes y0 = -700 and 100 becomes y1 = -100.
    MapViewSetDrawRect(view, {2900, 100, 3600, 700});
    EXPECT_EQ(view->borderRect.x0, 2900.0f);
    EXPECT_EQ(view->borderRect.y0, -700.0f);
    EXPECT_EQ(view->borderRect.y1, -100.0f);
}

TEST(GmMapViewSteps, TrailDotsSitInTheirCellsFromTheSouthEdge) {
    const GmMapRect r = {100, 200, 196, 296}; // 8 x 8 trail cells of 12 pixels
    // Four cells across and two down, with the south row first. A word keeps the x offset in its
    // low six bits and the y offset in the next six, and a zero word means no dot.
    uint16_t grid[4 * 2] = {};
    // Offset 63 is the far edge of a cell, so x is 100 + 12 + 12 = 124, and y offset 0 stays on
    // the south edge at 296.
    grid[0] = 0;                           // empty cell
    grid[1] = uint16_t(63 | (0 << 6));     // cell (1, 0): the east edge of the south row
    // Here x is 100 + 2 x 12 = 124, and y is one full row plus a full offset north of the edge,
    // 296 - 24 = 272.
    grid[4 + 2] = uint16_t(0 | (63 << 6)); // cell (2, 1): its north-west corner
    const auto points = MapViewTrailPoints(grid, 4, 2, r);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(points[0][0], 100 + 24.0f);
    EXPECT_FLOAT_EQ(points[0][1], 296.0f);
    EXPECT_FLOAT_EQ(points[1][0], 100 + 24.0f);
    EXPECT_FLOAT_EQ(points[1][1], 296 - 24.0f);
    uint32_t cell[2];
    // The focus (125, 280) is 25 pixels east and 16 north of the south-west corner, which gives
    // cell (2, 1) at 12 pixels a cell. A focus outside the rectangle is clamped to the nearest
    // cell of the grid.
    const struct {
        float focus[2];
        uint32_t expect[2];
    } cases[] = {
        {{100, 296}, {0, 0}}, {{125, 280}, {2, 1}}, {{0, 999}, {0, 0}}, {{999, 0}, {3, 1}}};
    for (const auto& c : cases) {
        MapViewTrailCellOf(r, c.focus, 4, 2, cell);
        EXPECT_EQ(cell[0], c.expect[0]) << c.focus[0];
        EXPECT_EQ(cell[1], c.expect[1]) << c.focus[1];
    }
}

TEST(GmMapViewSteps, QuestArrowPointsFromTheMissionCentreUnlessThePlayerIsPast) {
    const GmMapRect r = {0, 0, 100, 100}; // centre (50, 50)
    const float pi = std::numbers::pi_v<float>;
    // Map y grows downward, yet angles grow counterclockwise, so a target at y = -100 lies north
    // at a quarter turn. In the last case the player at x = 300 has passed the target at 200, and
    // the arrow points back west.
    const struct {
        const char* name;
        GmMapPoint arrow;
        float focus[2];
        float angle;
    } cases[] = {
        {"east of the centre, player behind", {200, 50}, {60, 50}, 0},
        {"north of the centre (y down)", {50, -100}, {50, 40}, pi / 2},
        {"player beyond the target: from the player", {200, 50}, {300, 50}, pi},
    };
    for (const auto& c : cases) {
        const float got = MapViewArrowAngle(c.arrow, r, c.focus);
        // Comparing cosine and sine accepts angles that differ by a full turn, such as pi and -pi.
        EXPECT_NEAR(std::cos(got), std::cos(c.angle), 1e-5) << c.name;
        EXPECT_NEAR(std::sin(got), std::sin(c.angle), 1e-5) << c.name;
    }
}

TEST_F(GmMapViewTest, QuestMarkerTurnsAndFadesNearThePlayer) {
    MapView* view = Make();
    MapViewSetViewRect(view, {0, 0, 512, 512});
    MapViewSetDrawRect(view, {0, 0, 512, 512});
    MapViewSetMissionRect(view, {0, 0, 100, 100});
    // The infinite first point hides the arrow in entry 0, which leaves the marker in entry 1 as
    // the one to draw.
    MapViewSetQuest(view, 7, {HIDDEN, HIDDEN}, {200, 200});
    EXPECT_TRUE(IGrModelFromHandle(view->questEntries[1].model)->m_submodel[0].m_color);
    // Four seconds make a quarter turn backward. The angle would be -pi / 2 and is wrapped to 1.5
    // pi.
    MapViewUpdate(view, 4); // a quarter turn, wrapped below zero
    EXPECT_NEAR(view->questEntries[1].angle, 1.5f * std::numbers::pi_v<float>, 1e-4);
    MapViewSetFocus(view, {200, 218}); // 18 pixels from the marker
    // Drawing comes first because it sets markerAlpha to the full 255. MapViewDrawQuestMarker then
    // lowers it for the nearby player: 18 pixels is half of a 36-pixel fade distance.
    MapViewDraw(view);
    EXPECT_EQ(view->drawnEntry, 1u);
    EXPECT_EQ(view->markerAlpha, 255u);
    MapViewDrawQuestMarker(view);
    EXPECT_EQ(view->markerAlpha, 127u) << "half the alpha at half the fade distance";
    MapViewClearQuest(view);
    EXPECT_EQ(view->questId, -1);
    EXPECT_EQ(view->questEntries[1].x, HIDDEN);
}

TEST_F(GmMapViewTest, ExploredGridOfAnotherWidthCountsAsEmpty) {
    MapView* view = Make();
    CharCliAccumMapInit(32, 16, 0); // world 1 needs 64 blocks across
    CharCliMapBitsMark(3, 3);
    LogQueue* queue = LogQueueOpen(0);
    // Asked twice on purpose: both calls must refuse the grid, but just one line may reach the
    // log.
    EXPECT_EQ(MapViewGetExplored(view).words, nullptr);
    EXPECT_EQ(MapViewGetExplored(view).words, nullptr);
    int lines = 0, severity = 0;
    while (LogQueuePop(queue, &severity))
        ++lines;
    LogQueueClose(queue);
    EXPECT_EQ(lines, 1) << "logged once per view";
    CharCliAccumMapInit(64, 128, 0);
    CharCliMapBitsMark(3, 3); // the server's mark explores the block and its neighbours
    const MapViewExplored grid = MapViewGetExplored(view);
    ASSERT_TRUE(grid.words);
    EXPECT_EQ(MapViewExploredMask(grid, 3, 3), 0x1FFu);
    // The mark explored columns 2 to 4. Around column 5 only the west column, 4, is explored,
    // which sets bits 0, 3 and 6: 1 + 8 + 64 = 0x49.
    EXPECT_EQ(MapViewExploredMask(grid, 5, 3), 0x049u);
}

TEST_F(GmMapViewTest, RefreshingTheExploredAreaRebuildsNearbyChunks) {
    MapView* view = Make();
    CharCliAccumMapInit(64, 128, 0);
    MapViewSetViewRect(view, {0, 0, 1000, 500}); // chunks (0..2, 0..1)
    ASSERT_EQ(ModelledChunks(), 6u);
    // Uses the view's own chunk key, x in the low 32 bits and y in the high ones. A missing chunk
    // makes at() throw.
    auto geometry = [&](uint32_t x, uint32_t y) {
        return IGrModelGetSubmodelGeometry(
            IGrModelFromHandle(view->chunks.at(uint64_t(x) | uint64_t(y) << 32)->model), 0);
    };
    IGrIdObject* near = geometry(0, 0);
    IGrIdObject* far = geometry(2, 1);
    // Block (5, 5) covers pixels 160 to 192 at 32 pixels a block, which is the rectangle refreshed
    // next.
    CharCliMapBitsMark(5, 5);
    MapViewRefreshExplored(view, {160, 160, 192, 192});
    EXPECT_NE(geometry(0, 0), near) << "the chunk holding the change";
    EXPECT_EQ(geometry(2, 1), far) << "chunks more than 128 pixels away keep theirs";
}

TEST_F(GmMapViewTest, DetailBlendOutsideItsRangeIsFatal) {
    MapView* view = Make();
    // The death test runs the call in a child process, so the parent's view is untouched and
    // TearDown still destroys it. The text is matched as a pattern against the child's error
    // output.
    EXPECT_DEATH(MapViewSetDetailBlend(view, 1.5f), "amount >= 0.0f && amount <= 1.0f");
}

} // namespace

namespace {

TEST_F(GmMapViewTest, WorldsOfTwelveChunksKeepTheirSatellitePicturesInPowerOfTwoTextures) {
    // Twelve chunks of 64 texels over two textures give 384 used texels each, and 512 is the next
    // power of two.
    for (const uint32_t world : {2u, 4u}) {
        // This view stays out of the fixture's member, so each round must destroy it itself.
        MapView* view = MapViewCreate(world, MAP_VIEW_OPTION_DRIFT);
        EXPECT_EQ(view->satelliteSize, 384u) << "world " << world;
        EXPECT_EQ(view->satelliteTexels, 512u) << "world " << world;
        EXPECT_EQ(IGrModelFromHandle(view->satelliteModel)->m_submodel.Count(), 4u);
        MapViewSetViewRect(view, {0, 0, 1024, 1024});
        MapViewRefreshExplored(view, {100, 100, 900, 900});
        MapViewUpdate(view, 0.1f);
        MapViewDestroy(view);
    }
}

} // namespace
