// The map windows drawn in process as the program draws them. The map window over the demo map
// of a mission of world 1: the continent's plane fills the window, the explored blocks the
// server marks show the detail picture through the fog at their map pixels while land far from
// them keeps its veil, and a marker's icon sits at its map pixel. The world map screen: each
// location tag centred on its mission's map position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/frame/frint.h"
#include "engine/map/mapapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constcontent.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/map/gmmapctllocationtag.h"
#include "hv/ui/game/map/gmmapservices.h"
#include "hv/ui/game/map/gmmapwindow.h"
#include "hv/ui/game/map/gmmapwindowint.h"
#include "hv/ui/game/map/gmmapworld.h"
#include "hv/ui/game/map/gmmapworldint.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/uicapturetest.h"

namespace gmmappicture_test {
namespace {

using namespace uicapturetest;

constexpr uint32_t MARKER = 7;
constexpr uint32_t MARKER_ICON = 327191;       // 32 x 32 demo art
constexpr uint32_t MARKER_SHOWN = 1;           // flag bit 0: shown in unexplored land too
constexpr float MARKER_OFFSET[2] = {120, -80}; // map pixels from the window's centre
constexpr int BLOCK = 32;                      // map pixels of an explored block
constexpr int ARROW_HALF = 24;                 // the player's arrow around the followed point
constexpr int MARKER_HALF = 20;                // the icon's 32 pixels and their filtering
constexpr double ICON_SLACK = 6;               // pixels: the icon's filtered edges
constexpr int VEIL_MARGIN = 3 * BLOCK;         // the fog's fade stays within a block of the patch

// Where the map window shows a map pixel: the visible area (the client size over the zoom
// around the current centre) spans the client rectangle, north at the top.
struct Placement {
    FrameRectF client; // screen frame units, y up
    float centre[2];
    float zoom;
    float PixelX(float mx) const { return client.x1 + (mx - centre[0]) * zoom + Width() / 2; }
    float PixelY(float my, float screenHeight) const {
        return screenHeight - client.y2 + (my - centre[1]) * zoom + Height() / 2;
    }
    float Width() const { return client.x2 - client.x1; }
    float Height() const { return client.y2 - client.y1; }
};

unsigned Changed(const GdiBitmap& a, const GdiBitmap& b, const PixelRect& r,
                 const std::vector<PixelRect>& skip = {}) {
    unsigned changed = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            bool skipped = false;
            for (const PixelRect& s : skip)
                skipped = skipped || s.Holds(x, y);
            if (!skipped && ColorOf(GdiGetPixel(a, x, y)) != ColorOf(GdiGetPixel(b, x, y)))
                ++changed;
        }
    return changed;
}

PixelRect Around(float x, float y, int half) {
    return {int(std::lround(x)) - half, int(std::lround(y)) - half, int(std::lround(x)) + half,
            int(std::lround(y)) + half};
}

class GmMapPicture : public gmpicturetest::GmPictureTest {
protected:
    void SetUp() override {
        GmPictureTest::SetUp();
        m_mission = gmtestkit::MissionWhere([](const uint32_t* w) {
            return w[CONST_MISSION_WORD_WORLD] == 1 && w[CONST_MISSION_WORD_OUTPOST_RECT + 2] &&
                   !(w[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_OWN_IMAGE);
        });
        ASSERT_LT(m_mission, MISSIONS) << "the demo tables place a mission in world 1";
        bool loaded = false;
        Next([&] {
            char16_t map[FILE_ID_PATH_CHARS];
            FileIdToPath(CONTENT_MAP_FILE, map);
            loaded = MapCreate(map, nullptr, 0);
            MissionCliContext& mission = *MissionCliGetContext();
            mission.map = MISSION_MAP_GAME;
            mission.missionId = m_mission;
            GmMapGetServices().setZoom(1);
            CharCliAccumMapInit(64, 128, 0); // world 1's explored grid, nothing explored yet
        });
        ASSERT_TRUE(loaded) << "the demo map did not load";
    }
    void TearDown() override {
        Next([this] {
            if (m_window && FrameIsValid(m_window))
                FrameDestroy(m_window);
            CharCliMarkerRemove(MARKER);
            CharCliAccumMapInit(0, 0, 0);
            MissionCliContext& mission = *MissionCliGetContext();
            mission.map = 0;
            mission.missionId = MISSIONS;
            if (MapGetCurrent())
                MapDestroyCurrent();
        });
        GmPictureTest::TearDown();
    }
    MapWindowInstance* Instance() const {
        for (const FrameClassEntry& entry : FrameLookup(m_window)->classes)
            if (entry.proc == MapWindow)
                return reinterpret_cast<MapWindowInstance*>(entry.param);
        return nullptr;
    }
    Placement Place() {
        Placement p = {};
        Next([&] {
            const FrameRectF r = FrameGetScreenRect(m_window);
            const FrameRectF in = FrameGetNonClientInsets(m_window);
            p.client = {r.x1 + in.x1, r.y1 + in.y1, r.x2 - in.x2, r.y2 - in.y2};
            const MapWindowView& view = *Instance()->view;
            p.centre[0] = view.spring.current[0];
            p.centre[1] = view.spring.current[1];
            p.zoom = MapWindowGetZoom(view);
        });
        return p;
    }
    // A world point of the demo map for a map pixel of the mission's rectangle.
    void WorldOf(float mx, float my, float world[2]) {
        Next([&] {
            float map[4];
            MapGetRect(map);
            const GmMapRect& r = Instance()->view->missionRect;
            world[0] = map[0] + (mx - float(r.x0)) * GM_MAP_UNITS_PER_PIXEL;
            world[1] = map[3] - (my - float(r.y0)) * GM_MAP_UNITS_PER_PIXEL;
        });
    }

    uint32_t m_mission = MISSIONS;
    uint32_t m_window = 0;
};

TEST_F(GmMapPicture, ExploredBlocksAndAMarkerShowAtTheirMapPixels) {
    m_window = OpenDialog(u"MapWindow");
    ASSERT_TRUE(m_window) << "the map window did not open";
    ASSERT_TRUE(Instance());
    // The window's own ground first: its render call held back.
    Next([this] { FrameSetState(FrameLookup(m_window), FRAME_STATE_NO_RENDER, 0, 0); });
    GdiBitmap bare;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bare, &frames)) << "no frame was drawn";
    Next([this] { FrameSetState(FrameLookup(m_window), 0, FRAME_STATE_NO_RENDER, 0); });
    GdiBitmap veiled;
    ASSERT_TRUE(Capture(&veiled, &frames));
    const Placement at = Place();
    ASSERT_GT(at.Width() / 2, (MARKER_OFFSET[0] + 2 * MARKER_HALF) * at.zoom)
        << "the window leaves room for the marker";
    ASSERT_GT(at.Height() / 2, (-MARKER_OFFSET[1] + 2 * MARKER_HALF) * at.zoom);
    const float screenHeight = float(veiled.height);
    const PixelRect client = {
        int(std::ceil(at.client.x1)) + 1, int(std::ceil(screenHeight - at.client.y2)) + 1,
        int(std::floor(at.client.x2)) - 1, int(std::floor(screenHeight - at.client.y1)) - 1};

    // The plane fills the window: the map draws over all of its ground.
    const unsigned clientPixels = unsigned((client.x1 - client.x0) * (client.y1 - client.y0));
    EXPECT_GT(Changed(bare, veiled, client), clientPixels * 99 / 100)
        << "the map leaves parts of the window undrawn";

    // The server marks the 3 x 3 blocks around the followed point explored (139) and sends a
    // marker shown in unexplored land (140).
    GmMapPoint followed = {};
    Next([&] { followed = Instance()->view->followPos; });
    const float markerAt[2] = {at.centre[0] + MARKER_OFFSET[0], at.centre[1] + MARKER_OFFSET[1]};
    float markerWorld[2];
    WorldOf(markerAt[0], markerAt[1], markerWorld);
    Next([&] {
        CharCliMapBitsMark(uint32_t(followed.x) / BLOCK, uint32_t(followed.y) / BLOCK);
        CharCliMarkerAdd(MARKER, {markerWorld[0], markerWorld[1], 0, 0}, 0, MARKER_SHOWN,
                         MARKER_ICON, u"Camp");
    });
    GdiBitmap explored;
    ASSERT_TRUE(Capture(&explored, &frames));

    // The patch's blocks in pixels, the arrow over the followed point left out.
    const float bx0 = std::floor(followed.x / BLOCK) * BLOCK - BLOCK;
    const float by0 = std::floor(followed.y / BLOCK) * BLOCK - BLOCK;
    const PixelRect patch = {int(std::lround(at.PixelX(bx0))),
                             int(std::lround(at.PixelY(by0, screenHeight))),
                             int(std::lround(at.PixelX(bx0 + 3 * BLOCK))),
                             int(std::lround(at.PixelY(by0 + 3 * BLOCK, screenHeight)))};
    const PixelRect arrow =
        Around(at.PixelX(followed.x), at.PixelY(followed.y, screenHeight), ARROW_HALF);
    const unsigned patchPixels = unsigned((patch.x1 - patch.x0) * (patch.y1 - patch.y0));
    const unsigned arrowPixels = unsigned((arrow.x1 - arrow.x0) * (arrow.y1 - arrow.y0));
    EXPECT_GT(Changed(veiled, explored, patch, {arrow}), (patchPixels - arrowPixels) * 3 / 4)
        << "the explored blocks still wear the fog";

    // The marker's icon: what changed around its map pixel is centred on it.
    const float mx = at.PixelX(markerAt[0]), my = at.PixelY(markerAt[1], screenHeight);
    const PixelRect icon = Around(mx, my, 2 * MARKER_HALF);
    double sx = 0, sy = 0;
    unsigned count = 0;
    for (int y = icon.y0; y < icon.y1; ++y)
        for (int x = icon.x0; x < icon.x1; ++x)
            if (ColorOf(GdiGetPixel(veiled, x, y)) != ColorOf(GdiGetPixel(explored, x, y))) {
                sx += x;
                sy += y;
                ++count;
            }
    ASSERT_GT(count, 200u) << "no icon near the marker's map pixel";
    // Within a few pixels: the icon's page is filtered, so its edge toward the next (empty)
    // cell fades.
    EXPECT_NEAR(sx / count + 0.5, mx, ICON_SLACK) << "the icon lies off its map pixel across";
    EXPECT_NEAR(sy / count + 0.5, my, ICON_SLACK) << "the icon lies off its map pixel down";

    // Far from the explored blocks the veil stays: nothing else in the window changed.
    const PixelRect near = {patch.x0 - VEIL_MARGIN, patch.y0 - VEIL_MARGIN, patch.x1 + VEIL_MARGIN,
                            patch.y1 + VEIL_MARGIN};
    EXPECT_EQ(Changed(veiled, explored, client, {near, Around(mx, my, MARKER_HALF)}), 0u)
        << "land far from the explored blocks lost its fog";
    GdiBitmapFree(&explored);
    GdiBitmapFree(&veiled);
    GdiBitmapFree(&bare);
}

// The world map screen of world 0 with every mission of the world unlocked, no player placed:
// the whole world in view, and each shown location tag centred on its mission's map position
// as the visible rectangle maps it onto the screen and drawn there.
TEST_F(GmMapPicture, TheWorldMapCentresEachTagOnItsMissionsMapPixel) {
    constexpr uint32_t WORLD = 0;
    std::vector<uint32_t> placed; // the world's missions with a map position
    for (uint32_t mission = 0; mission < MISSIONS; ++mission) {
        const uint32_t* w = ConstMissionGetClientData(mission)->words;
        if (w[CONST_MISSION_WORD_WORLD] == WORLD &&
            (w[CONST_MISSION_WORD_MAP_X] || w[CONST_MISSION_WORD_MAP_Y]))
            placed.push_back(mission);
    }
    ASSERT_GE(placed.size(), 2u) << "the demo tables place missions in world 0";
    uint32_t worldMap = 0;
    Next([&] {
        MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
        for (const uint32_t mission : placed)
            CharCliMissionBitSetOne(mission, 1);
        worldMap = FrameCreate(Root(), 0, 133, GmMapWorldProc, WORLD, u"WorldMapScreen");
        FrameSetRect(worldMap, {0, 0}, {1024, 768});
    });
    ASSERT_TRUE(worldMap);
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* shown = FindListed(frames, {133});
    ASSERT_TRUE(shown) << "the world map screen is not shown";
    GmMapRectF v = {};
    Next([&] {
        for (const FrameClassEntry& entry : FrameLookup(worldMap)->classes)
            if (entry.proc == GmMapWorldProc)
                v = WorldMapGetVisibleRect(&reinterpret_cast<WorldMapScreen*>(entry.param)->camera);
    });
    ASSERT_LT(v.x0, v.x1);
    ASSERT_LT(v.y0, v.y1);
    const ListedFrame* screen = FindListed(frames, {});
    ASSERT_TRUE(screen);
    std::vector<PixelRect> tagPixels; // each listed tag's rectangle on the screen
    unsigned tags = 0;
    for (const uint32_t mission : placed) {
        SCOPED_TRACE(mission);
        const uint32_t* w = ConstMissionGetClientData(mission)->words;
        const float mx = float(w[CONST_MISSION_WORD_MAP_X]),
                    my = float(w[CONST_MISSION_WORD_MAP_Y]);
        const ListedFrame* label = FindListed(frames, {133, WORLD_MAP_CHILD_ICON_FIRST + mission});
        if (!label)
            continue; // not shown by the icon rules, or beyond the view
        ++tags;
        // The tag's images (a map type outside the overview's ranges gives none).
        for (const ListedFrame& f : frames) {
            if (f.parent < 0 || f.x1 >= f.x2)
                continue;
            const ListedFrame& tag = frames[size_t(f.parent)];
            if (tag.code != 0 || tag.parent != int(label - frames.data()))
                continue;
            // What shows of the image: inside its tag and the screen.
            const PixelRect image = ToPixels(f, *screen, bitmap),
                            in = ToPixels(tag, *screen, bitmap);
            const PixelRect seen = {std::max({image.x0, in.x0, 0}), std::max({image.y0, in.y0, 0}),
                                    std::min({image.x1, in.x1, int(bitmap.width)}),
                                    std::min({image.y1, in.y1, int(bitmap.height)})};
            if ((seen.x1 - seen.x0) * (seen.y1 - seen.y0) >= 16)
                tagPixels.push_back(seen);
        }
        // Frame units grow north; map pixels grow south.
        const float fx = shown->x1 + (mx - v.x0) / (v.x1 - v.x0) * (shown->x2 - shown->x1);
        const float fy = shown->y2 - (my - v.y0) / (v.y1 - v.y0) * (shown->y2 - shown->y1);
        EXPECT_NEAR((label->x1 + label->x2) / 2, fx, 1) << "the tag lies off its mission across";
        EXPECT_NEAR((label->y1 + label->y2) / 2, fy, 1) << "the tag lies off its mission north";
    }
    EXPECT_GE(tags, 2u) << "the overview labels the world's missions";

    // Each tag's overview image is drawn: with the labels hidden, most of its rectangle changes.
    EXPECT_GE(tagPixels.size(), 2u) << "the overview shows the images of the world's missions";
    Next([&] {
        for (const uint32_t mission : placed)
            if (const uint32_t label =
                    FrameGetChild(worldMap, WORLD_MAP_CHILD_ICON_FIRST + mission))
                FrameShow(label, 0);
    });
    GdiBitmap bare;
    ASSERT_TRUE(Capture(&bare, &frames));
    for (size_t i = 0; i < tagPixels.size(); ++i) {
        SCOPED_TRACE(i);
        const PixelRect& r = tagPixels[i];
        ASSERT_LT(r.x0, r.x1);
        ASSERT_LT(r.y0, r.y1);
        unsigned changed = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                changed += ColorOf(GdiGetPixel(bitmap, x, y)) != ColorOf(GdiGetPixel(bare, x, y));
        EXPECT_GT(changed, unsigned((r.x1 - r.x0) * (r.y1 - r.y0)) / 2)
            << "the tag draws nothing over the map";
    }
    GdiBitmapFree(&bare);
    GdiBitmapFree(&bitmap);
    Next([worldMap] {
        if (FrameIsValid(worldMap))
            FrameDestroy(worldMap);
    });
}

} // namespace
} // namespace gmmappicture_test
