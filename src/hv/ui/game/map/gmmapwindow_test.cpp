#include "hv/ui/game/map/gmmapwindow.h"
#include "hv/ui/game/map/gmmapwindowint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constworld.h"
#include "hv/ui/game/map/gmmapservices.h"
#include "hv/ui/game/map/gmmaptestframes.h"
#include "hv/ui/game/map/gmmapviewint.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace {

// A floating view of a given size and clamp rectangle at the zoom the test sets.
MapWindowView FloatingView(float width, float height, GmMapRect clamp) {
    MapWindowView view;
    view.width = width;
    view.height = height;
    view.clampRect = clamp;
    view.missionRect = clamp;
    return view;
}

class ZoomScope {
public:
    explicit ZoomScope(float zoom) {
        m_saved = GmMapGetServices().getZoom();
        GmMapGetServices().setZoom(zoom);
    }
    ~ZoomScope() { GmMapGetServices().setZoom(m_saved); }

private:
    float m_saved;
};

TEST(GmMapWindowView, ClampKeepsTheVisibleAreaInsideOrCentresIt) {
    ZoomScope zoom(2);
    const MapWindowView view = FloatingView(400, 200, {0, 0, 1000, 150});
    struct Case {
        const char* name;
        GmMapPoint ask, expect;
    } cases[] = {
        {"inside", {500, 75}, {500, 75}},
        {"left edge: half the visible width of 200", {10, 75}, {100, 75}},
        {"right edge", {990, 75}, {900, 75}},
        // 100 map pixels high at zoom 2 fit in 150: clamped into [50, 100].
        {"low", {500, 0}, {500, 50}},
        {"high", {500, 149}, {500, 100}},
    };
    for (const Case& c : cases) {
        const GmMapPoint got = MapWindowClampCentre(view, c.ask);
        EXPECT_EQ(got.x, c.expect.x) << c.name;
        EXPECT_EQ(got.y, c.expect.y) << c.name;
    }
    // A visible area wider than the clamp rectangle keeps the rectangle's middle.
    ZoomScope wide(1);
    const MapWindowView narrow = FloatingView(400, 200, {100, 0, 300, 1000});
    EXPECT_EQ(MapWindowClampCentre(narrow, {900, 500}).x, 200.0f);
    EXPECT_EQ(MapWindowClampCentre(narrow, {900, 500}).y, 500.0f);
}

TEST(GmMapWindowView, ScreenPointsMapAroundTheCurrentCentre) {
    ZoomScope zoom(2);
    MapWindowView view = FloatingView(400, 200, {0, 0, 1000, 1000});
    view.spring.current[0] = 500;
    view.spring.current[1] = 300;
    const GmMapPoint topRight = MapWindowScreenToMap(view, {1, 1});
    EXPECT_EQ(topRight.x, 600.0f); // 200 map pixels across at zoom 2
    EXPECT_EQ(topRight.y, 250.0f); // y grows downward on the map
    const GmMapPoint centre = MapWindowScreenToMap(view, {0, 0});
    EXPECT_EQ(centre.x, 500.0f);
    // The embedded kind always shows zoom 1 whatever the shared zoom.
    view.embedded = true;
    EXPECT_EQ(MapWindowGetZoom(view), 1.0f);
    MapWindowSetTarget(&view, {0, 0}, false);
    EXPECT_EQ(view.spring.current[0], 500.0f) << "the embedded map stays on its mission";
}

TEST(GmMapWindowView, CalloutPointsFromTheWindowTowardItsAnchor) {
    const FrameRectF r = {100, 100, 300,
                          200}; // inner edges: left 105, lower 104, right 296, upper 203
    const gmmaptest::PointCase cases[] = {
        {"inside both spans: nothing", {200, 150}, {}},
        {"right of the window", {400, 150}, {{400, 150}, {296, 203}, {296, 104}}},
        {"left of the window", {50, 180}, {{50, 180}, {105, 203}, {105, 104}}},
        {"above the window", {250, 250}, {{250, 250}, {105, 203}, {296, 203}}},
        {"below and right: both",
         {400, 50},
         {{400, 50}, {105, 104}, {296, 104}, {400, 50}, {296, 104}, {296, 203}}},
    };
    for (const gmmaptest::PointCase& c : cases) {
        gmmaptest::ExpectPoints(MapWindowCallout(r, c.anchor), c.expect, c.name);
    }
}

TEST(GmMapWindowImage, TilesCoverTheImageWithZeroBlocksBeyond) {
    // 600 x 300 pixels: 150 x 75 blocks of 8 bytes, each block tagged with its position.
    std::vector<uint8_t> blocks(150 * 75 * 8);
    for (uint32_t y = 0; y < 75; ++y)
        for (uint32_t x = 0; x < 150; ++x) {
            uint8_t* b = &blocks[(y * 150 + x) * 8];
            b[0] = uint8_t(x);
            b[1] = uint8_t(y);
            b[7] = 0xEE;
        }
    const std::vector<MapImageTile> tiles = MapImageCutTiles(blocks.data(), 600, 300);
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles.back().column, 2u);
    EXPECT_EQ(tiles.back().row, 1u);
    auto block = [&](size_t tile, uint32_t x, uint32_t y) {
        return &tiles[tile].blocks[(y * 64 + x) * 8];
    };
    EXPECT_EQ(block(1, 3, 5)[0], 64 + 3);
    EXPECT_EQ(block(1, 3, 5)[1], 5);
    // The right column holds 22 blocks of image, the lower row 11 block rows.
    EXPECT_EQ(block(2, 21, 0)[0], 128 + 21);
    EXPECT_EQ(block(2, 21, 0)[7], 0xEE);
    EXPECT_EQ(block(2, 22, 0)[7], 0);
    EXPECT_EQ(block(3, 0, 10)[1], 64 + 10);
    EXPECT_EQ(block(3, 0, 11)[7], 0);
    EXPECT_EQ(block(5, 21, 10)[7], 0xEE);
    EXPECT_TRUE(MapImageCutTiles(blocks.data(), 0, 300).empty());
    EXPECT_TRUE(MapImageCutTiles(blocks.data(), 64 * 256 + 1, 4).empty()) << "an outsized image";
}

// The map window in the dialog host: a game map of world 1, the window a child of a plain
// parent that keeps the window's drops.
class GmMapWindowTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
        m_mission = gmtestkit::MissionWhere([](const uint32_t* w) {
            return w[CONST_MISSION_WORD_WORLD] == 1 && w[CONST_MISSION_WORD_OUTPOST_RECT + 2] &&
                   !(w[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_OWN_IMAGE);
        });
        ASSERT_LT(m_mission, MISSIONS) << "the demo tables place a mission in world 1";
        MissionCliContext& mission = *MissionCliGetContext();
        mission.map = MISSION_MAP_GAME;
        mission.missionId = m_mission;
        GmMapGetServices().setZoom(1);
    }
    void TearDown() override {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        GrDeviceFlush(m_device);
        GmViewTest::TearDown();
    }
    uint32_t Open(float width = 400, float height = 300) {
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
                const auto* n = static_cast<const FrameNotifyMsg*>(arg);
                if (n->notifyId == GM_MAP_WINDOW_NOTIFY_DROP) {
                    const auto* at = reinterpret_cast<const float*>(n->param1);
                    m_drops.push_back({at[0], at[1]});
                }
            }
            return ~0u;
        };
        m_window = FrameCreate(m_parent, 0x20, 23, MapWindow, 0, u"MapWindow");
        Layout(width, height);
        return m_window;
    }
    void Layout(float width, float height) {
        const FrameLayoutMsg layout = {width, height, {0, 0, width, height}};
        IFrameSend(m_window, FRAME_MSG_LAYOUT, &layout, nullptr);
    }
    MapWindowInstance& Instance() {
        for (const FrameClassEntry& entry : FrameLookup(m_window)->classes)
            if (entry.proc == MapWindow)
                return *reinterpret_cast<MapWindowInstance*>(entry.param);
        ADD_FAILURE() << "no map window instance";
        std::abort();
    }
    void Wheel(int32_t delta) {
        const FrameMouseMsg wheel = {uint32_t(delta), 0, 0, 0, 0, 0, 0};
        IFrameSend(m_window, FRAME_MSG_MOUSE_WHEEL, &wheel, nullptr);
    }
    void Tick(float seconds) { IFrameSend(m_window, FRAME_MSG_RENDER_ALL, &seconds, nullptr); }

    uint32_t m_mission = MISSIONS;
    uint32_t m_parent = 0, m_window = 0;
    std::vector<std::array<float, 2>> m_drops;
};

TEST_F(GmMapWindowTest, CreationShowsTheMissionOverItsWorld) {
    ASSERT_TRUE(Open());
    MapWindowInstance& instance = Instance();
    ASSERT_EQ(instance.overlays.size(), 2u) << "the world layer and the markers";
    MapView* map = MapWorldLayerGetView(instance.overlays[0].get());
    ASSERT_TRUE(map);
    EXPECT_EQ(map->world, 1u);
    const uint32_t* row = ConstMissionGetClientData(m_mission)->words;
    const GmMapRect& r = instance.view->missionRect;
    // The demo rows have no explorable area: a game map falls back to the outpost rectangle.
    EXPECT_EQ(r.x0, row[CONST_MISSION_WORD_OUTPOST_RECT]);
    EXPECT_EQ(r.y1, row[CONST_MISSION_WORD_OUTPOST_RECT + 3]);
    EXPECT_EQ(map->missionRect.x1, r.x1);
    EXPECT_EQ(map->showTrail, 1u);
    // The window follows the mission's centre while nothing is focused.
    EXPECT_EQ(instance.view->followPos.x, float(r.x0 + r.x1) / 2);
    EXPECT_TRUE(instance.arrowModel);
    // Whatever style its maker gave, the window takes style 0x40: the render call its map is
    // drawn in and mouse points in -1..1 (it was made with 0x20 above).
    EXPECT_TRUE(FrameTestStyles(m_window, FRAME_STYLE_CLIP));
    frtest::AnswerDecodes();
    EXPECT_NE(std::u16string(FrameGetTitle(m_window)), u"");
}

TEST_F(GmMapWindowTest, WheelAndRightDragZoomWithinTheirClamps) {
    ASSERT_TRUE(Open());
    Wheel(120);
    EXPECT_FLOAT_EQ(GmMapGetServices().getZoom(), 1.5f);
    Wheel(120 * 10);
    EXPECT_FLOAT_EQ(GmMapGetServices().getZoom(), 3.5f);
    Wheel(-120 * 20);
    EXPECT_FLOAT_EQ(GmMapGetServices().getZoom(), 1.0f);
    // A right-button drag upward by a whole frame height zooms in by 0.5.
    MapWindowInstance& instance = Instance();
    instance.dragging = true;
    instance.lastPoint = {0, -1};
    const FrameMouseMsg move = {0, 0, 0, 1, 0, 1u << 1, 0};
    IFrameSend(m_window, FRAME_MSG_MOUSE_MOVE, &move, nullptr);
    EXPECT_FLOAT_EQ(GmMapGetServices().getZoom(), 1.5f);
}

TEST_F(GmMapWindowTest, DropsInsideTheMapAreRaisedAndAnswered) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    ASSERT_TRUE(Open());
    float map[4];
    MapGetRect(map);
    ASSERT_LT(map[0], map[2]);
    // The window's centre one map pixel inside the map's north-west corner.
    MapWindowInstance& instance = Instance();
    const GmMapRect& r = instance.view->missionRect;
    instance.view->spring.current[0] = float(r.x0) + 1;
    instance.view->spring.current[1] = float(r.y0) + 1;
    uint32_t accept = 7;
    FrameDragMsg drag = {0, 0, 0, nullptr, reinterpret_cast<uintptr_t>(&accept), 0, 0};
    IFrameSend(m_window, FRAME_MSG_DRAG_QUERY, &drag, nullptr);
    EXPECT_EQ(accept, 1u);
    IFrameSend(m_window, FRAME_MSG_DROP, &drag, nullptr);
    ASSERT_EQ(m_drops.size(), 1u);
    EXPECT_FLOAT_EQ(m_drops[0][0], map[0] + 96);
    EXPECT_FLOAT_EQ(m_drops[0][1], map[3] - 96);
    // Far off the map: answered 0, nothing raised.
    instance.view->spring.current[0] = -100000;
    drag.x = -1;
    accept = 7;
    IFrameSend(m_window, FRAME_MSG_DRAG_QUERY, &drag, nullptr);
    EXPECT_EQ(accept, 0u);
    const size_t before = m_drops.size();
    IFrameSend(m_window, FRAME_MSG_DROP, &drag, nullptr);
    EXPECT_EQ(m_drops.size(), before);
    // A drag of another kind is not answered.
    drag.value = 5;
    accept = 7;
    IFrameSend(m_window, FRAME_MSG_DRAG_QUERY, &drag, nullptr);
    EXPECT_EQ(accept, 7u);
}

TEST_F(GmMapWindowTest, MarkersTakeSlotsForGoodAndPagesOfSixteen) {
    CharCliAccumMapInit(64, 128, 0); // nothing explored
    for (uint32_t id = 1; id <= 16; ++id)
        CharCliMarkerAdd(id, {0, 0, 0, 0}, 0, id == 1 ? 1 : 0, 5000, u"");
    ASSERT_TRUE(Open());
    MapWindowOverlay* markers = Instance().overlays[1].get();
    EXPECT_EQ(MapMarkersGetPageCount(markers), 1u);
    const std::vector<MapMarkerEntry>& entries = MapMarkersGetEntries(markers);
    ASSERT_GE(entries.size(), 17u);
    EXPECT_EQ(entries[1].visible, 1u) << "flag bit 0 shows a marker in unexplored land";
    EXPECT_EQ(entries[2].visible, 0u);
    CharCliMarkerAdd(40, {0, 0, 0, 0}, 0, 0, 5000, u"");
    IFrameSend(m_window, 0x10000000 + 143, reinterpret_cast<void*>(uintptr_t(40)), nullptr);
    EXPECT_EQ(MapMarkersGetPageCount(markers), 2u) << "the 17th marker opens a page";
    EXPECT_EQ(MapMarkersGetEntries(markers)[40].slot, 16u);
    // Removed and back: the same slot; a new marker takes the next.
    CharCliMarkerRemove(3);
    IFrameSend(m_window, 0x10000000 + 143, reinterpret_cast<void*>(uintptr_t(3)), nullptr);
    CharCliMarkerAdd(3, {0, 0, 0, 0}, 0, 1, 5000, u"");
    IFrameSend(m_window, 0x10000000 + 143, reinterpret_cast<void*>(uintptr_t(3)), nullptr);
    CharCliMarkerAdd(41, {0, 0, 0, 0}, 0, 0, 5000, u"");
    IFrameSend(m_window, 0x10000000 + 143, reinterpret_cast<void*>(uintptr_t(41)), nullptr);
    EXPECT_EQ(MapMarkersGetEntries(markers)[3].slot, 2u);
    // An icon file id no archive can hold (0 here) still takes a slot, without an icon.
    CharCliMarkerAdd(42, {0, 0, 0, 0}, 0, 1, 0, u"");
    IFrameSend(m_window, 0x10000000 + 143, reinterpret_cast<void*>(uintptr_t(42)), nullptr);
    EXPECT_EQ(MapMarkersGetEntries(markers)[42].slot, 18u);
    EXPECT_EQ(MapMarkersGetEntries(markers)[41].slot, 17u);
    Tick(0.016f);
    EXPECT_TRUE(MapMarkersGetModel(markers));
    EXPECT_EQ(IGrModelFromHandle(MapMarkersGetModel(markers))->m_submodel.Count(), 2u);
}

TEST_F(GmMapWindowTest, MarkerSlotsStopAtSixtyFourPages) {
    ASSERT_TRUE(Open());
    MapWindowOverlay* markers = Instance().overlays[1].get();
    LogQueue* queue = LogQueueOpen(0);
    for (uint32_t id = 1; id <= MAP_MARKER_SLOTS_MAX + 5; ++id) {
        CharCliMarkerAdd(id, {0, 0, 0, 0}, 0, 1, 5000, u"");
        IFrameSend(m_window, 0x10000000 + 143, reinterpret_cast<void*>(uintptr_t(id)), nullptr);
    }
    int lines = 0, severity = 0;
    while (const char16_t* line = LogQueuePop(queue, &severity))
        lines += std::u16string(line).find(u"no icon slot left") != std::u16string::npos;
    LogQueueClose(queue);
    EXPECT_EQ(MapMarkersGetPageCount(markers), 64u);
    EXPECT_EQ(MapMarkersGetEntries(markers)[MAP_MARKER_SLOTS_MAX + 3].id, 0u) << "not drawn";
    EXPECT_EQ(lines, 1) << "logged once";
}

TEST_F(GmMapWindowTest, ExploredTestTreatsServerPointsOutsideTheGridAsUnexplored) {
    EXPECT_TRUE(MapIsExplored({5000, 5000})) << "an empty grid counts as explored";
    CharCliAccumMapInit(64, 128, 0);
    CharCliMapBitsMark(3, 3);
    struct Case {
        GmMapPoint p;
        bool explored;
    } cases[] = {
        {{3 * 32 + 5, 3 * 32 + 5}, true},
        {{2 * 32, 4 * 32 + 31}, true},
        {{10 * 32, 3 * 32}, false},
        {{64 * 32, 0}, false},      // right of the grid
        {{0, 128 * 32 + 1}, false}, // below it
        {{-1, 5}, false},           // left of the mission rectangle
        {{5, -40}, false},          // above it
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapIsExplored(c.p), c.explored) << c.p.x << "," << c.p.y;
}

TEST_F(GmMapWindowTest, AnObserverClickOnAMarkerAsksToWatchIt) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    MissionCliGetContext()->playerFlags = PLAYER_FLAG_OBSERVER;
    float map[4];
    MapGetRect(map);
    const float middle[2] = {(map[0] + map[2]) / 2, (map[1] + map[3]) / 2};
    CharCliMarkerAdd(9, {middle[0], middle[1], 0, 0}, 0, 0, 5000, u"Rally");
    ASSERT_TRUE(Open());
    MapWindowInstance& instance = Instance();
    const GmMapPoint at = GmMapWorldToMap(instance.view->missionRect, middle);
    instance.view->spring.current[0] = at.x;
    instance.view->spring.current[1] = at.y;
    const FrameMouseMsg press = {0, 0, 0, 0, 0, 1, 0};
    IFrameSend(m_window, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_FALSE(instance.dragging) << "a press on a marker starts no drag";
    const auto sent = SentChar(89);
    ASSERT_EQ(sent.size(), 1u);
    // Off the marker the press starts a drag.
    const FrameMouseMsg away = {0, 0, 0.9f, 0.9f, 0, 1, 0};
    IFrameSend(m_window, FRAME_MSG_MOUSE_DOWN, &away, nullptr);
    EXPECT_TRUE(instance.dragging);
    EXPECT_TRUE(SentChar(89).empty());
    // Resting on the marker shows its text; moving off takes the tip away.
    instance.dragging = false;
    const FrameMouseMsg over = {0, 0, 0, 0, 0, 0, 0};
    IFrameSend(m_window, FRAME_MSG_MOUSE_MOVE, &over, nullptr);
    EXPECT_TRUE(FrameHasTooltip(m_window));
    IFrameSend(m_window, FRAME_MSG_MOUSE_MOVE, &away, nullptr);
    EXPECT_FALSE(FrameHasTooltip(m_window));
}

} // namespace

namespace {

TEST_F(GmMapWindowTest, HeroFlagsShowWhereSetAndTakeTheLowerRowNearMarkers) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    float map[4];
    MapGetRect(map);
    const float spot[2] = {(map[0] + map[2]) / 2, (map[1] + map[3]) / 2};
    CharCliSetMapFlag({spot[0], spot[1], 0, 0});
    ASSERT_TRUE(Open());
    std::unique_ptr<MapWindowOverlay> flags = MapHeroFlagsOverlayCreate(Instance().view.get());
    EXPECT_TRUE(MapHeroFlagShown(flags.get(), 0)) << "the party flag";
    EXPECT_EQ(MapHeroFlagRow(flags.get(), 0), 0.0f);
    EXPECT_FALSE(MapHeroFlagShown(flags.get(), 1)) << "no heroes";
    // A marker shown within 384 game units: the lower row of the sheet.
    CharCliMarkerAdd(5, {spot[0] + 300, spot[1], 0, 0}, 0, 1, 5000, u"");
    const CharCliQuestMarker moved = {spot[0], spot[1], 0, 0};
    flags->OnGameEvent(159, &moved);
    EXPECT_EQ(MapHeroFlagRow(flags.get(), 0), 0.5f);
    const CharCliQuestMarker far = {spot[0] - 90, spot[1], 0, 0};
    flags->OnGameEvent(159, &far);
    EXPECT_EQ(MapHeroFlagRow(flags.get(), 0), 0.0f) << "the marker 390 units away";
    const CharCliQuestMarker none = CharCliQuestNoMarker();
    flags->OnGameEvent(159, &none);
    EXPECT_FALSE(MapHeroFlagShown(flags.get(), 0));
    // A move of an agent that is not an active hero changes nothing.
    const CharCliHeroMoveEvent stranger = {77, {spot[0], spot[1], 0, 0}};
    flags->OnGameEvent(158, &stranger);
    EXPECT_FALSE(MapHeroFlagShown(flags.get(), 1));
}

TEST_F(GmMapWindowTest, AnObserverGetsAgentDotsThatDrawNothingWithoutAgents) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    MissionCliGetContext()->playerFlags = PLAYER_FLAG_OBSERVER;
    ASSERT_TRUE(Open());
    MapWindowInstance& instance = Instance();
    ASSERT_EQ(instance.overlays.size(), 3u) << "the mission image, the markers and the dots";
    Tick(0.016f);
    const FrameMouseMsg press = {0, 0, 0, 0, 0, 1, 0};
    IFrameSend(m_window, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_TRUE(instance.dragging) << "no dot under the press";
    // The observer's map is the mission's whole map at one image pixel per map pixel.
    float map[4];
    MapGetRect(map);
    EXPECT_EQ(instance.view->missionRect.x1, uint32_t((map[2] - map[0]) / 96));
    EXPECT_FLOAT_EQ(GmMapGetServices().getZoom(), 2.5f) << "the mission image's zoom";
}

} // namespace

namespace {

// Follows a map marker the agent view shows, moved by the test.
class GmMapWindowFollow : public GmMapWindowTest {
protected:
    void SetUp() override {
        GmMapWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
        MapGetRect(m_map);
    }
    // The followed marker at a fraction of the map's world rectangle; its map point.
    GmMapPoint MoveTo(float fx, float fy) {
        const float at[2] = {m_map[0] + (m_map[2] - m_map[0]) * fx,
                             m_map[1] + (m_map[3] - m_map[1]) * fy};
        CharCliMarkerAdd(7, {at[0], at[1], 0, 0}, 0, 1, 5000, u"");
        AvShowMarker(7);
        return m_window ? GmMapWorldToMap(Instance().view->missionRect, at) : GmMapPoint{};
    }
    const UiSpring2& Spring() { return Instance().view->spring; }
    float m_map[4] = {};
};

TEST_F(GmMapWindowFollow, ThePlayerIsFollowedUnlessADragJustMovedTheMap) {
    MoveTo(0.5f, 0.5f);
    ASSERT_TRUE(Open(200, 100));
    MapWindowInstance& instance = Instance();
    const GmMapPoint a = MoveTo(0.9f, 0.9f);
    Tick(0.016f);
    const GmMapPoint clamped = MapWindowClampCentre(*instance.view, a);
    EXPECT_FLOAT_EQ(Spring().target[0], clamped.x) << "the map glides after the player";
    EXPECT_NE(Spring().current[0], Spring().target[0]) << "through the spring";
    // While dragging, a move arms the one-second suspension; nothing is re-targeted.
    instance.dragging = true;
    const float targetBefore = Spring().target[0];
    MoveTo(0.1f, 0.1f);
    Tick(0.016f);
    EXPECT_FLOAT_EQ(instance.suspendTime, 1.0f);
    EXPECT_FLOAT_EQ(Spring().target[0], targetBefore);
    instance.dragging = false;
    MoveTo(0.2f, 0.2f);
    Tick(0.5f);
    EXPECT_FLOAT_EQ(Spring().target[0], targetBefore) << "suspended for a second";
    const GmMapPoint b = MoveTo(0.3f, 0.3f);
    Tick(0.6f);
    EXPECT_FLOAT_EQ(Spring().target[0], MapWindowClampCentre(*instance.view, b).x);
    // A player standing still is not re-targeted, even after the map was dragged away.
    instance.view->spring.target[0] = 12345;
    Tick(0.016f);
    EXPECT_EQ(Spring().target[0], 12345.0f);
}

TEST_F(GmMapWindowFollow, TheFocusRingNeedsTheMarkerToExist) {
    MoveTo(0.5f, 0.5f);
    ASSERT_TRUE(Open());
    MapWindowOverlay* markers = Instance().overlays[1].get();
    Tick(0.016f);
    EXPECT_TRUE(MapMarkersRingShown(markers));
    CharCliMarkerRemove(7); // the server removes markers at will
    IFrameSend(m_window, 0x10000000 + 143, reinterpret_cast<void*>(uintptr_t(7)), nullptr);
    Tick(0.016f);
    EXPECT_FALSE(MapMarkersRingShown(markers));
}

} // namespace

namespace {

TEST_F(GmMapWindowTest, TheWorldLayerShowsTheActiveQuestsMarkerOnly) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    float map[4];
    MapGetRect(map);
    const CharCliQuestMarker spot = {(map[0] + map[2]) / 2, (map[1] + map[3]) / 2, 0, 0};
    CharCliQuestAdd(11, spot, m_mission, 0, {u"Eleven", u"", u""}, 0);
    CharCliQuestSetActive(11, spot, m_mission);
    ASSERT_TRUE(Open());
    MapView* view = MapWorldLayerGetView(Instance().overlays[0].get());
    EXPECT_EQ(view->questId, 11);
    EXPECT_TRUE(std::isinf(view->questEntries[0].x)) << "never the arrow";
    EXPECT_FALSE(std::isinf(view->questEntries[1].x));
    auto send = [&](uint32_t event, const void* record) {
        IFrameSend(m_window, 0x10000000 + event, record, nullptr);
    };
    // Another quest's marker while 11 is active changes nothing.
    const CharCliQuestEvent other = {12, spot, 0, 0};
    send(332, &other);
    EXPECT_EQ(view->questId, 11);
    // Removing another quest leaves the marker; removing the shown one clears it.
    const uint32_t twelve = 12, eleven = 11;
    send(333, &twelve);
    EXPECT_EQ(view->questId, 11);
    send(333, &eleven);
    EXPECT_EQ(view->questId, -1);
    const CharCliQuestEvent back = {11, spot, 0, 0};
    send(334, &back);
    EXPECT_EQ(view->questId, 11);
    send(331, nullptr); // the active quest was cleared
    EXPECT_EQ(view->questId, -1);
}

} // namespace

namespace {

TEST_F(GmMapWindowFollow, PositionsThatAreNotPointsShowNothingAndMoveNothing) {
    MoveTo(0.5f, 0.5f);
    ASSERT_TRUE(Open());
    MapWindowInstance& instance = Instance();
    Tick(0.016f);
    const GmMapPoint start = instance.view->followPos;
    // The followed marker jumps to a position that is not a number.
    CharCliMarkerAdd(7, {NAN, INFINITY, 0, 0}, 0, 1, 5000, u"");
    IFrameSend(m_window, 0x10000000 + 143, reinterpret_cast<void*>(uintptr_t(7)), nullptr);
    Tick(0.016f);
    EXPECT_EQ(instance.view->followPos.x, start.x) << "the last known point stays";
    EXPECT_TRUE(std::isfinite(instance.view->spring.target[0]));
    EXPECT_FALSE(MapMarkersRingShown(instance.overlays[1].get()));
    // A hero flag at such a position is not shown.
    std::unique_ptr<MapWindowOverlay> flags = MapHeroFlagsOverlayCreate(instance.view.get());
    const CharCliQuestMarker odd = {NAN, 5, 0, 0};
    flags->OnGameEvent(159, &odd);
    EXPECT_FALSE(MapHeroFlagShown(flags.get(), 0));
}

} // namespace

namespace {

// The groups an observer's dots are drawn in, in order: the agent view's filter mask, whether
// the dot is drawn at half brightness and whether it takes the right-hand pictures.
struct DotGroup {
    uint32_t mask;
    bool dark, alternative;
};
constexpr DotGroup DOT_GROUPS[] = {{0xFC0008, true, false}, {0x140900, true, false},
                                   {0x40001, true, false},  {0x1F8D0, false, true},
                                   {0x1F808, false, false}, {0x5F900, false, false},
                                   {0x801, false, false}};

struct Selection {
    uint32_t flags, agent;
};
std::vector<Selection>& Selections() {
    static std::vector<Selection> s_selections;
    return s_selections;
}

// The game view's table with a select that records what the map asks for.
class SelectScope {
public:
    SelectScope() {
        Selections().clear();
        s_services = GmMapGetServices();
        s_services.selectAgent = [](uint32_t flags, uint32_t agent) {
            Selections().push_back({flags, agent});
        };
        GmMapServicesInstall(&s_services);
    }
    ~SelectScope() { GmMapServicesInstall(nullptr); }

private:
    static inline GmMapServices s_services = {};
};

struct DotVertex {
    float x, y;
    uint32_t color;
    float u, v;
};

std::vector<DotVertex> DotVertices(HGrDynaset dynaset) {
    const CIGrDynaset* set = IGrDynasetFromHandle(dynaset);
    std::vector<DotVertex> vertices;
    constexpr size_t STRIDE = 24; // position, diffuse colour, one texture coordinate
    for (uint32_t i = 0; i < set->m_vertexCount; ++i) {
        const uint8_t* v = set->m_vertices.Ptr() + i * STRIDE;
        DotVertex d;
        std::memcpy(&d.x, v, 4);
        std::memcpy(&d.y, v + 4, 4);
        d.color = LoadU32(v + 12);
        std::memcpy(&d.u, v + 16, 4);
        std::memcpy(&d.v, v + 20, 4);
        vertices.push_back(d);
    }
    return vertices;
}

// An observer's map over the demo map with characters of every allegiance around its middle:
// each agent a group's filter finds becomes a dot, group by group, in its name colour (halved
// in the first three groups) and from the right-hand pictures in the fourth; the focused
// agent's dot gets the ring. A click on a dot selects its agent without interacting, a double
// click interacts; the focus change the click causes leaves the map where it is, a focus change
// from elsewhere moves it.
TEST_F(GmMapWindowTest, AgentDotsShowTheGroupsAndAClickSelectsWithoutMovingTheMap) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    MissionCliGetContext()->playerFlags = PLAYER_FLAG_OBSERVER;
    SelectScope select;
    float map[4];
    MapGetRect(map);
    const float middle[2] = {(map[0] + map[2]) / 2, (map[1] + map[3]) / 2};
    constexpr uint32_t ALLEGIANCES[] = {1, 2, 3, 4, 5, 6};
    for (uint32_t i = 0; i < 12; ++i) {
        ASSERT_TRUE(gmtestkit::MakeCharacterView(400 + i, 800 + i, middle[0] + float(i) * 300,
                                                 middle[1] - float(i % 4) * 400));
        AvSetAllegiance(400 + i, ALLEGIANCES[i % std::size(ALLEGIANCES)]);
    }
    ASSERT_TRUE(Open());
    MapWindowInstance& instance = Instance();
    ASSERT_EQ(instance.overlays.size(), 3u);
    MapWindowOverlay* dots = instance.overlays[2].get();
    Tick(0.016f);

    struct Dot {
        uint32_t agent;
        GmMapPoint at;
        const DotGroup* group;
    };
    std::vector<Dot> expect;
    for (const DotGroup& group : DOT_GROUPS) {
        TArray<uint32_t> found;
        AvFindAgents(group.mask, &found);
        for (const uint32_t agent : found) {
            const AgentVec2 p = AgentGetPosition(agent);
            const float world[2] = {p.x, p.y};
            expect.push_back({agent, GmMapWorldToMap(instance.view->missionRect, world), &group});
        }
    }
    const auto dark =
        std::count_if(expect.begin(), expect.end(), [](const Dot& d) { return d.group->dark; });
    const auto alternative = std::count_if(expect.begin(), expect.end(),
                                           [](const Dot& d) { return d.group->alternative; });
    ASSERT_GT(dark, 0) << "no agent in a darkened group";
    ASSERT_GT(alternative, 0) << "no agent in the group of the right-hand pictures";
    const std::vector<DotVertex> vertices = DotVertices(MapAgentDotsGetDynaset(dots));
    ASSERT_EQ(vertices.size(), expect.size() * 4);
    const float s = 7 / MapWindowGetZoom(*instance.view);
    for (size_t q = 0; q < expect.size(); ++q) {
        const Dot& d = expect[q];
        SCOPED_TRACE(testing::Message() << "dot " << q << ", agent " << d.agent);
        const uint32_t name = AvCharGetNameColor(d.agent, 0);
        const uint32_t color =
            d.group->dark ? (name & 0xFF000000) | ((name >> 1) & 0x7F7F7F) : name;
        const float u0 = d.group->alternative ? 0.5f : 0;
        const DotVertex& first = vertices[q * 4];
        const DotVertex& last = vertices[q * 4 + 3];
        EXPECT_FLOAT_EQ(first.x, d.at.x - s);
        EXPECT_FLOAT_EQ(first.y, -d.at.y + s);
        EXPECT_FLOAT_EQ(last.x, d.at.x + s);
        EXPECT_FLOAT_EQ(last.y, -d.at.y - s);
        EXPECT_EQ(first.color, color);
        EXPECT_EQ(last.color, color);
        EXPECT_FLOAT_EQ(first.u, u0);
        EXPECT_FLOAT_EQ(last.u, u0 + 0.5f);
        EXPECT_FLOAT_EQ(last.v, 0.484375f);
    }

    // The ring stays invisible until an agent with a dot has the focus.
    const HGrModel ring = MapAgentDotsGetRing(dots);
    ASSERT_TRUE(ring);
    EXPECT_EQ(IGrModelFromHandle(ring)->m_submodel[0].m_color, 0u);
    const Dot& a =
        *std::find_if(expect.begin(), expect.end(), [](const Dot& d) { return d.group->dark; });
    const Dot& b = *std::find_if(expect.begin(), expect.end(),
                                 [](const Dot& d) { return d.group->alternative; });
    AvSetFocusAgent(b.agent);
    Tick(0.016f);
    EXPECT_EQ(IGrModelFromHandle(ring)->m_submodel[0].m_color, 0xFFFFFF00u);

    // A single click on a dot: selected (due to a click, no interaction).
    instance.view->spring.current[0] = instance.view->spring.target[0] = a.at.x;
    instance.view->spring.current[1] = instance.view->spring.target[1] = a.at.y;
    const FrameMouseMsg press = {0, 0, 0, 0, 0, 1, 0};
    IFrameSend(m_window, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_FALSE(instance.dragging) << "a press on a dot starts no drag";
    ASSERT_EQ(Selections().size(), 1u);
    EXPECT_EQ(Selections()[0].flags, 6u);
    EXPECT_EQ(Selections()[0].agent, a.agent);
    // The focus change the click causes keeps the map still.
    AvSetFocusAgent(a.agent);
    EXPECT_EQ(instance.view->spring.target[0], a.at.x);
    EXPECT_EQ(instance.view->spring.target[1], a.at.y);
    // A double click selects and interacts.
    const FrameMouseMsg twice = {0, 1, 0, 0, 0, 1, 0};
    IFrameSend(m_window, FRAME_MSG_MOUSE_DOWN, &twice, nullptr);
    ASSERT_EQ(Selections().size(), 2u);
    EXPECT_EQ(Selections()[1].flags, 3u);
    EXPECT_EQ(Selections()[1].agent, a.agent);
    AvSetFocusAgent(a.agent);
    // A focus change from elsewhere moves the map toward the new focus.
    AvSetFocusAgent(b.agent);
    const GmMapPoint toward = MapWindowClampCentre(*instance.view, b.at);
    EXPECT_FLOAT_EQ(instance.view->spring.target[0], toward.x);
    EXPECT_FLOAT_EQ(instance.view->spring.target[1], toward.y);
    EXPECT_NE(toward.x, a.at.x);
    // Off every dot the press is the drag's.
    const FrameMouseMsg away = {0, 0, 0.95f, 0.95f, 0, 1, 0};
    IFrameSend(m_window, FRAME_MSG_MOUSE_DOWN, &away, nullptr);
    EXPECT_TRUE(instance.dragging);
    EXPECT_EQ(Selections().size(), 2u);

    // With the focus on no agent the ring goes.
    AvSetFocusAgent(0);
    Tick(0.016f);
    EXPECT_EQ(IGrModelFromHandle(ring)->m_submodel[0].m_color, 0u);
    for (uint32_t i = 0; i < 12; ++i)
        AvRemoveCharView(400 + i);
    AgentClearAll(1);
}

// Past the dots 16-bit indices reach, the later agents get no dot: every dot drawn keeps its
// own four corners (none borrows an earlier dot's) and a click picks only what is drawn.
TEST_F(GmMapWindowTest, AgentDotsStopWhereTheirIndicesStopReaching) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    MissionCliGetContext()->playerFlags = PLAYER_FLAG_OBSERVER;
    // Spread over the agents' world, so that none is another's neighbour.
    constexpr uint32_t AGENTS = MAP_MAX_AGENT_DOTS + 5;
    for (uint32_t i = 0; i < AGENTS; ++i)
        ASSERT_TRUE(gmtestkit::MakeCharacterView(400 + i, 800 + i, float(i % 129) * 120 - 7680,
                                                 float(i / 129) * 120 - 7680));
    ASSERT_TRUE(Open());
    MapWindowInstance& instance = Instance();
    ASSERT_EQ(instance.overlays.size(), 3u);
    Tick(0.016f);
    const HGrDynaset set = MapAgentDotsGetDynaset(instance.overlays[2].get());
    EXPECT_EQ(DotVertices(set).size(), size_t(MAP_MAX_AGENT_DOTS) * 4);
    const TArray<uint16_t>& index = IGrDynasetFromHandle(set)->m_index;
    ASSERT_EQ(index.Count(), MAP_MAX_AGENT_DOTS * 6);
    constexpr uint32_t CORNER[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t i = 0; i < index.Count(); ++i)
        ASSERT_EQ(index[i], i / 6 * 4 + CORNER[i % 6]) << "index " << i;
    for (uint32_t i = 0; i < AGENTS; ++i)
        AvRemoveCharView(400 + i);
    AgentClearAll(1);
}

} // namespace

namespace {

// A 64 x 64 image file in a format of the writer's, its blocks or texels all one non-zero value.
std::vector<uint8_t> ImageFile(unsigned format, bool tga = false) {
    const uint32_t bytes = format == GR_FORMAT_DXT1 ? 64 * 64 / 2 : 64 * 64 * (tga ? 4 : 1);
    std::vector<uint8_t> bits(bytes, 0x5A);
    const uint8_t* levels[1] = {bits.data()};
    TArray<uint8_t> file;
    const uint32_t written = tga ? ImgTgaWrite(levels, nullptr, format, {64, 64}, 1, &file)
                                 : ImgDdsWrite(levels, nullptr, format, {64, 64}, 1, &file);
    return written ? std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count())
                   : std::vector<uint8_t>();
}

// A mission with its own map image draws it only when the file is DXT1: another format or a
// file no reader takes leaves the layer without tiles and without its edge fade, and the window
// keeps working (arrow, markers, drawing).
TEST_F(GmMapWindowTest, AMissionImageThatIsNotDxt1DrawsNothingAndTheWindowWorks) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    const uint32_t mission = gmtestkit::MissionWhere([](const uint32_t* w) {
        return w[CONST_MISSION_WORD_IMAGE_FILE] &&
               (w[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_OWN_IMAGE);
    });
    ASSERT_LT(mission, MISSIONS) << "the demo tables give a mission its own image";
    MissionCliGetContext()->missionId = mission;
    const uint32_t file = ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_IMAGE_FILE];
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool drawn;
    } const cases[] = {
        {"DXT1", ImageFile(GR_FORMAT_DXT1), true},
        {"DXT3", ImageFile(GR_FORMAT_DXT3), false},
        {"a TGA picture", ImageFile(GR_FORMAT_ARGB8888, true), false},
        {"no image at all", {'H', 'V', 0, 1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        HandleRec* stream = FileOpenIdStream(m_archive, file, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(stream);
        FileWrite(stream, c.bytes.data(), uint32_t(c.bytes.size()));
        HandleClose(stream);
        ASSERT_TRUE(Open());
        MapWindowInstance& instance = Instance();
        ASSERT_GE(instance.overlays.size(), 2u);
        MapWindowOverlay* image = instance.overlays[0].get();
        Tick(0.016f);
        EXPECT_EQ(MapMissionImageGetModel(image, false) != nullptr, c.drawn) << "the tiles";
        EXPECT_EQ(MapMissionImageGetModel(image, true) != nullptr, c.drawn) << "the edge fade";
        EXPECT_TRUE(instance.arrowModel);
        CharCliMarkerAdd(12, {0, 0, 0, 0}, 0, 1, 5000, u"");
        IFrameSend(m_window, 0x10000000 + 143, reinterpret_cast<void*>(uintptr_t(12)), nullptr);
        const std::vector<MapMarkerEntry>& entries =
            MapMarkersGetEntries(instance.overlays.back().get());
        ASSERT_GT(entries.size(), 12u) << "the markers overlay took no marker";
        EXPECT_EQ(entries[12].id, 12u);
        Tick(0.016f);
        CharCliMarkerRemove(12);
        FrameDestroy(m_window);
        m_window = 0;
    }
}

} // namespace
