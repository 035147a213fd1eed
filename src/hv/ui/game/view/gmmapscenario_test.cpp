// The map window and the world map screen on the playing screen against the loopback servers,
// the game server playing tools/gamepeer/mapwindow-scene.gps: the explored map, markers, the
// active quest and the flags it sends reach the map window the game view opens; the window zooms,
// pans and takes drops; an observer's window shows agent dots and asks to watch a marker; the
// world map screen the view opens travels by the panel, by a double click and to the own guild's
// hall. Input goes in as the screen's pointer does (the frame system's mouse entry points), in the
// game view's own windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frint.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avflag.h"
#include "hv/agentview/avtrigger.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/compass/compass.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/map/gmmapctllocationtag.h"
#include "hv/ui/game/map/gmmapinfo.h"
#include "hv/ui/game/map/gmmapservices.h"
#include "hv/ui/game/map/gmmapviewint.h"
#include "hv/ui/game/map/gmmapwindow.h"
#include "hv/ui/game/map/gmmapwindowint.h"
#include "hv/ui/game/map/gmmapworld.h"
#include "hv/ui/game/map/gmmapworldint.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/testkit/gmscenetest.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uicapture.h"
#include "hv/ui/uicapturetest.h"
#include "hv/ui/uigame.h"
#include "hv/ui/uitravel.h"
#include "platform/gdi/gdibitmap.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace mapscenario {

constexpr uint32_t PLAYER = 41;
constexpr uint32_t START_MENU_MAP_WINDOW = 9, START_MENU_WORLD_MAP = 8;
constexpr uint32_t PORT = 3, DOUBLE = 34, HALL = 27; // world 0's missions the script unlocks
// One more it unlocks, of mission type 0: the game-type table's row (5, 1, 0) gives it game
// type 5, so it can be travelled to through the login server. Type 3 (PORT, DOUBLE) has no game
// type on that road, and the hall goes by the guild's key.
constexpr uint32_t ROAD = 36, ROAD_GAME_TYPE = 5;
constexpr uint32_t LOGIN_ENTER_GAME_MSG = 41;
constexpr uint32_t OBSERVE_MSG = 89, TRAVEL_MSG = 175, TRAVEL_BY_KEY_MSG = 174;
constexpr uint32_t MARKER_EVENT = 0x1000008F;
constexpr uint32_t FIRST_AGENT = 70;
constexpr uint32_t PARTY_FLAG_MSG = 25;
constexpr uint32_t COMPASS_FLAG_KEY_CANCEL = 8;
constexpr unsigned COMPASS_WINDOW_PREF = 7; // the compass's saved window

// The world-1 mission of a game map the player stands in: the demo tables' first with an
// outpost rectangle and no image of its own.
uint32_t WorldOneMission() {
    return gmtestkit::MissionWhere([](const uint32_t* w) {
        return w[CONST_MISSION_WORD_WORLD] == 1 && w[CONST_MISSION_WORD_OUTPOST_RECT + 2] &&
               !(w[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_OWN_IMAGE);
    });
}

class MapScenario : public gmtestkit::GmSceneTest {
protected:
    void SetUp() override {
        GmSceneTest::SetUp();
        GmStartMenuForceAvailableForTest(true, (1u << START_MENU_ITEMS) - 1);
        // The recording draw table makes no graphics models for the arrows' turn to reach.
        ICtlImageSetTexTransformFunc([](HandleRec*, const CtlImageTexTransform&) {});
        m_mission = WorldOneMission();
        ASSERT_LT(m_mission, MISSIONS);
        // The windows and travel read the game's mission table, not the mission client's test
        // rows; the map windows select through the game view as the program installs them.
        MissionCliSetRowsForTest(nullptr);
        GmShellMapServicesInstall();
    }
    void TearDown() override {
        for (uint32_t agent : {FIRST_AGENT, FIRST_AGENT + 1})
            if (AvValidate(agent))
                AvRemoveCharView(agent);
        AgentClearAll(1);
        for (uint32_t flag = 0; flag < AV_FLAGS; ++flag)
            AvFlagClear(flag); // the world flags the compass placed
        GhostShutdown();
        ICtlImageSetTexTransformFunc(nullptr);
        GmMapServicesInstall(nullptr);
        GmSceneTest::TearDown();
    }

    // The top game frame turns the travel events into travel as the interface shell does.
    void TravelFromTheTopFrame() {
        for (const uint32_t msg : {WORLD_MAP_EVENT_TRAVEL_HALL, WORLD_MAP_EVENT_TRAVEL})
            FrameRegisterMsg(m_game, msg);
        frtest::T().hooks[m_game] = [this](const FrameMsgHdr* hdr, const void* arg,
                                           void*) -> uint32_t {
            if (!arg ||
                (hdr->msgId != WORLD_MAP_EVENT_TRAVEL && hdr->msgId != WORLD_MAP_EVENT_TRAVEL_HALL))
                return ~0u;
            const auto* words = static_cast<const uint32_t*>(arg);
            const UiTravelDestination d = hdr->msgId == WORLD_MAP_EVENT_TRAVEL
                                              ? UiGameDistrictTravel(words)
                                              : UiTravelByKey(words);
            UiGameTravel(m_game, &d, 1);
            return 0;
        };
    }
    // One frame of the screen, ended as the program ends a frame: the recording draw table
    // ends no device frame, and the map's models may only change once their draws are done.
    void Frame() {
        Advance();
        GrDeviceFlush(m_device);
    }
    // Frames until done answers true, the connection pumped between; false after a minute.
    bool Play(const std::function<bool()>& done) {
        return m_net.Run([&] {
            Frame();
            frtest::AnswerDecodes();
            return done();
        });
    }
    uint32_t MapWindow() const { return Child(GM_CONTROL_DIALOG_FIRST + uint32_t(DLG_MAP_WINDOW)); }
    uint32_t WorldMap() const { return Child(GM_CONTROL_WORLD_MAP); }
    MapWindowInstance& Instance() {
        for (const FrameClassEntry& entry : FrameLookup(MapWindow())->classes)
            if (entry.proc == ::MapWindow)
                return *reinterpret_cast<MapWindowInstance*>(entry.param);
        ADD_FAILURE() << "no map window instance";
        std::abort();
    }
    // The start menu's item, as a click on it gives it to the view.
    void StartMenu(uint32_t item) { EXPECT_EQ(GmViewStartMenuCommand(m_view, item), 1u) << item; }
    // A frame's centre where the pointer's entry points take it (1024 x 768, y upward).
    static FramePoint Centre(uint32_t frame) {
        const FrameRectF r = FrameGetScreenRect(frame);
        const FramePoint screen = FrameGetScreenSize();
        return {(r.x1 + r.x2) / 2 * 1024 / screen.x, (r.y1 + r.y2) / 2 * 768 / screen.y};
    }
    // A map pixel's place in the map window, where the pointer's entry points take it.
    FramePoint ScreenOf(const GmMapPoint& p) {
        const MapWindowView& view = *Instance().view;
        const float zoom = MapWindowGetZoom(view);
        // The map fills the client area, inside the window's frame and title.
        const FrameRectF r = FrameGetClipRect(MapWindow());
        const FramePoint screen = FrameGetScreenSize();
        const float x = (r.x1 + r.x2) / 2 + (p.x - view.spring.current[0]) * zoom;
        const float y = (r.y1 + r.y2) / 2 - (p.y - view.spring.current[1]) * zoom;
        return {x * 1024 / screen.x, y * 768 / screen.y};
    }
    void PointerClick(const FramePoint& at, bool doubleClick = false) {
        MoveTo(at.x, at.y);
        const FrameMouseMsg down = {0, doubleClick ? 1u : 0u, at.x / 1024, at.y / 768, 0, 1, 0};
        IFrameMouseDown(down, at.x / 1024, at.y / 768);
        Release(at.x, at.y);
        Frame();
    }
    // A press on a label. Its text is not measured here (the recording draw table has no
    // fonts), so the label has no area for the pointer: the press goes to it directly.
    void PressTag(uint32_t mission, bool doubleClick = false) {
        const FrameMouseMsg click = {0, doubleClick ? 1u : 0u, 0, 0, 0, 1, 0};
        IFrameSend(Tag(mission), FRAME_MSG_MOUSE_DOWN, &click, nullptr);
        Frame();
    }
    uint32_t Tag(uint32_t mission) const {
        const uint32_t label = FrameGetChild(WorldMap(), WORLD_MAP_CHILD_ICON_FIRST + mission);
        return label ? FrameGetChild(label, GM_MAP_LOCATION_CHILD_TAG) : 0;
    }
    // The world map screen opened from the start menu, its fade and opening zoom played.
    void OpenWorldMap() {
        if (!WorldMap() || FrameGetUserData(WorldMap()) == GM_WORLD_MAP_CLOSED)
            StartMenu(START_MENU_WORLD_MAP);
        for (int frame = 0; frame < 40; ++frame)
            Frame();
    }
    // The party's flag armed as its key arms it: pressed, and held past the key's short wait.
    void ArmPartyFlag() {
        const uint32_t compass = Child(GM_CONTROL_COMPASS);
        ASSERT_TRUE(compass);
        FrameSendMsg(compass, COMPASS_MSG_FLAG_KEY, nullptr, nullptr);
        for (int frame = 0; frame < 20; ++frame)
            Frame();
        uint32_t armed = ~0u;
        FrameSendMsg(compass, COMPASS_MSG_GET_ARMED, nullptr, &armed);
        ASSERT_EQ(armed, 0u) << "the party's flag is armed";
    }
    // A player's character view standing at a world point.
    void Agent(uint32_t agent, uint32_t player, float x, float y) {
        ASSERT_TRUE(gmtestkit::MakeCharacterView(agent, player, x, y));
    }

    uint32_t m_mission = MISSIONS;
};

TEST_F(MapScenario, TheMapWindowAndTheWorldMapPlayAgainstTheGameServer) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoForms());
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    // The player keeps the compass shown.
    PrefGetState().windows[COMPASS_WINDOW_PREF].flags |= PREF_WINDOW_VISIBLE;
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME, m_mission, 1, PLAYER}));
    TravelFromTheTopFrame();
    ASSERT_TRUE(Connect(GAMEPEER_MAPWINDOW_SCENE_SCRIPT));
    MissionCliFeatRequest(0, 1); // the connection is complete: the play may start

    // The server's map state: the explored grid, three markers, the active quest and the flags.
    ASSERT_TRUE(Play([] {
        CharCliMarker marker;
        uint32_t quest = 0, map = 0;
        CharCliQuestMarker at;
        uint32_t iterator = 0;
        const CharCliHero* hero = CharCliHeroEnum(&iterator);
        return CharCliMarkerGet(3, &marker) && CharCliQuestGetActive(&quest, &at, &map) &&
               std::isfinite(CharCliGetMapFlag().x) && hero && std::isfinite(hero->point.x);
    })) << "the server's markers, quest and flags";

    // The map window from the start menu: the world layer with the quest's marker, the flags
    // and the markers, each shown as the explored map decides.
    StartMenu(START_MENU_MAP_WINDOW);
    ASSERT_TRUE(MapWindow());
    Frame();
    {
        MapWindowInstance& window = Instance();
        ASSERT_EQ(window.overlays.size(), 3u) << "the world layer, the flags and the markers";
        const MapView* view = MapWorldLayerGetView(window.overlays[0].get());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->world, 1u);
        EXPECT_EQ(view->questId, 5) << "the active quest's marker";
        EXPECT_TRUE(MapHeroFlagShown(window.overlays[1].get(), 0)) << "the party's flag";
        EXPECT_TRUE(MapHeroFlagShown(window.overlays[1].get(), 1)) << "the hero's flag";
        const std::vector<MapMarkerEntry>& entries = MapMarkersGetEntries(window.overlays[2].get());
        ASSERT_GT(entries.size(), 3u);
        EXPECT_EQ(entries[1].visible, 1u) << "flag bit 0 shows it in unexplored land";
        EXPECT_EQ(entries[2].visible, 1u) << "in explored land";
        EXPECT_EQ(entries[3].visible, 0u) << "in unexplored land";
    }

    // The wheel zooms in half a step a notch; a drag moves the map against the pointer.
    MapWindowInstance& window = Instance();
    const FramePoint middle = Centre(MapWindow());
    const float zoom = GmMapGetServices().getZoom();
    MoveTo(middle.x, middle.y);
    Wheel(120, middle.x, middle.y);
    Frame();
    EXPECT_FLOAT_EQ(GmMapGetServices().getZoom(), std::min(zoom + 0.5f, GM_MAP_ZOOM_MAX));
    const float before[2] = {window.view->spring.target[0], window.view->spring.target[1]};
    const FramePoint from = {middle.x + 60, middle.y - 30};
    MoveTo(from.x, from.y);
    Press(from.x, from.y);
    for (int step = 1; step <= 8; ++step) {
        MoveTo(from.x - 10 * float(step), from.y + 5 * float(step), 1);
        Frame();
    }
    Release(from.x - 80, from.y + 40);
    Frame();
    EXPECT_GT(window.view->spring.target[0], before[0]) << "dragged west: the map shows the east";
    EXPECT_GT(window.view->spring.target[1], before[1]) << "dragged north: it shows the south";

    // The party's flag armed on the compass is dragged by the pointer: a click on the map window
    // inside the map drops it there and places it (25); one beside the map places nothing.
    float map[4];
    MapGetRect(map);
    const float middleOfMap[2] = {(map[0] + map[2]) / 2, (map[1] + map[3]) / 2};
    ArmPartyFlag();
    PointerClick(ScreenOf(GmMapWorldToMap(window.view->missionRect, middleOfMap)));
    ASSERT_TRUE(Play([this] { return m_net.Received(PARTY_FLAG_MSG) == 1; }));
    const std::vector<uint8_t> flag = GamePeerReceived(m_net.Game(), PARTY_FLAG_MSG)[0];
    ASSERT_GE(flag.size(), 12u);
    EXPECT_NEAR(LoadF32(flag.data() + 4), middleOfMap[0], 96) << "the flag is where it dropped";
    EXPECT_NEAR(LoadF32(flag.data() + 8), middleOfMap[1], 96);
    ArmPartyFlag();
    const FrameRectF client = FrameGetClipRect(MapWindow());
    const FramePoint beside = ScreenOf(
        GmMapPoint{float(window.view->missionRect.x0) - 40, window.view->spring.current[1]});
    ASSERT_GT(beside.x * FrameGetScreenSize().x / 1024, client.x1) << "the map's edge is in view";
    PointerClick(beside);
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    EXPECT_EQ(m_net.Received(PARTY_FLAG_MSG), 1u) << "a drop beside the map places nothing";
    FrameSendMsg(Child(GM_CONTROL_COMPASS), COMPASS_MSG_FLAG_KEY,
                 reinterpret_cast<void*>(uintptr_t(COMPASS_FLAG_KEY_CANCEL)), nullptr);
    Frame();

    // The observer's window: the mission's image, agent dots to select and markers to watch.
    StartMenu(START_MENU_MAP_WINDOW);
    ASSERT_FALSE(MapWindow()) << "the start menu's item toggles the window";
    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_OBSERVER;
    const float spot[2] = {(map[0] + map[2]) / 2, (map[1] + map[3]) / 2};
    const float agentAt[2] = {spot[0] - 960, spot[1]};
    ASSERT_NO_FATAL_FAILURE(Agent(FIRST_AGENT, 77, agentAt[0], agentAt[1]));
    StartMenu(START_MENU_MAP_WINDOW);
    ASSERT_TRUE(MapWindow());
    Frame();
    MapWindowInstance& observer = Instance();
    ASSERT_EQ(observer.overlays.size(), 4u) << "image, flags, markers and dots";
    CharCliMarker camp;
    ASSERT_TRUE(CharCliMarkerGet(2, &camp));
    const float campAt[2] = {camp.x, camp.y};
    PointerClick(ScreenOf(GmMapWorldToMap(observer.view->missionRect, campAt)));
    ASSERT_TRUE(Play([this] { return m_net.Received(OBSERVE_MSG) == 1; }))
        << "a click on the marker asks to watch it";
    ASSERT_NE(AvGetTarget(), FIRST_AGENT);
    PointerClick(ScreenOf(GmMapWorldToMap(observer.view->missionRect, agentAt)));
    EXPECT_EQ(AvGetTarget(), FIRST_AGENT) << "a click on the agent's dot selects the agent";
    StartMenu(START_MENU_MAP_WINDOW);
    MissionCliGetContext()->playerFlags &= ~PLAYER_FLAG_OBSERVER;

    // The world map screen of world 0, from an outpost there.
    ASSERT_TRUE(Play([] {
        const std::vector<uint32_t>& bits = CharCliGetMissionBitSet(4);
        return bits.size() > ROAD / 32 && (bits[ROAD / 32] >> (ROAD % 32) & 1);
    })) << "the server unlocked the missions";
    MissionCliContext& mission = *MissionCliGetContext();
    mission.missionId = 0;
    mission.map = MISSION_MAP_OUTPOST;
    OpenWorldMap();
    ASSERT_TRUE(WorldMap());
    ASSERT_TRUE(Tag(PORT)) << "the screen labels every unlocked mission";
    ASSERT_TRUE(Tag(DOUBLE));
    ASSERT_TRUE(Tag(HALL)) << "the own hall is labelled";

    // A click on a label opens the panel; a district chosen there travels with its button.
    PressTag(PORT);
    const uint32_t panel = FrameGetChild(WorldMap(), WORLD_MAP_CHILD_PANEL);
    ASSERT_TRUE(panel) << "the label's click opens the information panel";
    const UiDistrict chosen = {PORT, 2, 1, 4};
    FrameNotify(FrameGetChild(panel, GM_MAP_INFO_DISTRICT), UI_DISTRICT_NOTIFY_CHOSEN,
                reinterpret_cast<uintptr_t>(&chosen), 0);
    CtlBtnClick(FrameGetChild(panel, GM_MAP_INFO_BTN_TRAVEL));
    ASSERT_TRUE(Play([this] { return m_net.Received(TRAVEL_MSG) == 1; }));

    // Half a second after a request the screen closes; opened again, a double click on another
    // label travels to its preferred district, and one on the hall by the guild's key.
    OpenWorldMap();
    PressTag(DOUBLE, true);
    ASSERT_TRUE(Play([this] { return m_net.Received(TRAVEL_MSG) == 2; }));
    OpenWorldMap();
    PressTag(HALL, true);
    ASSERT_TRUE(Play([this] { return m_net.Received(TRAVEL_BY_KEY_MSG) == 1; }));
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;

    // An observer is not the game server's player: its travel goes through the login server,
    // as its enter-game request {message, transaction, game type, mission, district, territory,
    // language}. A double click asks for any district of the preferred territory and language.
    ASSERT_EQ(ConstMissionGetClientData(ROAD)->words[CONST_MISSION_WORD_TYPE], 0u);
    const size_t requests = m_net.LoginReceived(LOGIN_ENTER_GAME_MSG).size();
    ASSERT_FALSE(FrameGetChild(m_game, UI_GAME_NET_WAIT_TRAVEL)) << "the player's travel waited";
    mission.playerFlags |= PLAYER_FLAG_OBSERVER;
    OpenWorldMap();
    ASSERT_TRUE(Tag(ROAD));
    PressTag(ROAD, true);
    EXPECT_TRUE(FrameGetChild(m_game, UI_GAME_NET_WAIT_TRAVEL)) << "no wait on the login server";
    ASSERT_TRUE(Play([&] { return m_net.LoginReceived(LOGIN_ENTER_GAME_MSG).size() > requests; }))
        << "the login server heard of no travel";
    const std::vector<uint8_t> enter = m_net.LoginReceived(LOGIN_ENTER_GAME_MSG)[requests];
    ASSERT_GE(enter.size(), 28u);
    int32_t territory = 0;
    uint32_t language = 0;
    UiGetPreferredDistrict(ROAD, &territory, &language);
    EXPECT_EQ(LoadU32(enter.data() + 8), ROAD_GAME_TYPE);
    EXPECT_EQ(LoadU32(enter.data() + 12), ROAD);
    EXPECT_EQ(LoadU32(enter.data() + 16), 0u);
    EXPECT_EQ(int32_t(LoadU32(enter.data() + 20)),
              territory == UI_TRAVEL_ANY_TERRITORY ? NetCliGetTerritory() : territory);
    EXPECT_EQ(LoadU32(enter.data() + 24), language);
}

// Pictures of the map window and the world map screen on the software device, written as PNG
// files and read back as the capture's checks read them: the map's own frames on a plain parent
// over the demo archive's world art, the checks structural (what covers the plane, where the
// markers and labels sit, what the fog leaves alone) so they hold whatever the art's colours.
class MapPicture : public gmtestkit::GmViewTest {
protected:
    static constexpr uint32_t WIDTH = 512, HEIGHT = 384; // half the 1024 x 768 screen
    bool SoftwareDevice() override { return true; }
    bool DrawsInterface() override { return true; }
    std::pair<uint32_t, uint32_t> PictureSize() override { return {WIDTH, HEIGHT}; }

    void SetUp() override {
        GmViewTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        Settle();
        m_background = Shot("background");
    }
    void TearDown() override {
        for (GdiBitmap& b : m_bitmaps)
            GdiBitmapFree(&b);
        if (m_frame && FrameIsValid(m_frame))
            FrameDestroy(m_frame);
        ICtlImageSetTexTransformFunc(nullptr);
        GmViewTest::TearDown();
    }
    // Frames enough for loads, fades and springs to settle: two seconds.
    void Settle() {
        for (int frame = 0; frame < 20; ++frame) {
            GrDeviceEndFrame(nullptr);
            Advance(100);
        }
    }
    // The last frame written as a PNG file and read back.
    GdiBitmap Shot(const std::string& name) {
        const std::vector<uint32_t> pixels = Capture();
        GdiBitmap bitmap;
        EXPECT_TRUE(GdiBitmapCreate(&bitmap, WIDTH, HEIGHT));
        for (uint32_t y = 0; y < HEIGHT; ++y)
            for (uint32_t x = 0; x < WIDTH; ++x) {
                const uint32_t argb = pixels[size_t(y) * WIDTH + x];
                GdiSetPixel(&bitmap, int32_t(x), int32_t(y),
                            GdiRgb(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)));
            }
        const char* dir = std::getenv("HV_TEST_TMP");
        const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/mappicture-" +
                                 std::to_string(getpid()) + "-" + name + ".png";
        EXPECT_TRUE(GdiBitmapWritePng(bitmap, path.c_str()));
        GdiBitmapFree(&bitmap);
        GdiBitmap read;
        EXPECT_TRUE(GdiBitmapReadPng(&read, path.c_str())) << path;
        std::remove(path.c_str());
        m_bitmaps.emplace_back(read);
        return read;
    }
    // The frame's rectangle in the picture, from the display list as the capture lists it.
    uicapturetest::PixelRect Listed(const std::vector<uint32_t>& codes, const GdiBitmap& bitmap) {
        const std::vector<uicapturetest::ListedFrame> frames =
            uicapturetest::ParseDisplayList(UiCaptureDisplayList());
        const uicapturetest::ListedFrame* found = uicapturetest::FindListed(frames, codes);
        EXPECT_TRUE(found) << "not listed";
        uicapturetest::ListedFrame screen;
        screen.x2 = 1024;
        screen.y2 = 768;
        return found ? uicapturetest::ToPixels(*found, screen, bitmap) : uicapturetest::PixelRect{};
    }
    // A frame point (y upward, 1024 x 768) in picture pixels.
    static std::pair<double, double> Pixel(const FramePoint& p) {
        return {p.x * WIDTH / 1024.0, HEIGHT - p.y * HEIGHT / 768.0};
    }
    static bool Same(const GdiColor& a, const GdiColor& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
    // Pixels of the rectangle that differ between two pictures: how many, and their middle.
    struct Change {
        uint32_t count = 0;
        double x = 0, y = 0;
    };
    static Change Diff(const GdiBitmap& a, const GdiBitmap& b, const uicapturetest::PixelRect& r,
                       const std::function<bool(int, int)>& only = nullptr) {
        Change c;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                if ((only && !only(x, y)) || Same(GdiGetPixel(a, x, y), GdiGetPixel(b, x, y)))
                    continue;
                ++c.count;
                c.x += x;
                c.y += y;
            }
        if (c.count) {
            c.x /= c.count;
            c.y /= c.count;
        }
        return c;
    }
    // The share of the rectangle's pixels still the bare screen's.
    double Bare(const GdiBitmap& picture, const uicapturetest::PixelRect& r) {
        uint32_t bare = 0, all = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                ++all;
                bare += Same(GdiGetPixel(picture, x, y), GdiGetPixel(m_background, x, y));
            }
        return all ? double(bare) / all : 1;
    }
    uint32_t m_parent = 0, m_frame = 0;
    GdiBitmap m_background;
    std::vector<GdiBitmap> m_bitmaps;
};

TEST_F(MapPicture, TheMapWindowCoversItsPlaneWithMarkersInPlaceAndFogOnlyNearExploredLand) {
    const uint32_t mission = WorldOneMission();
    ASSERT_LT(mission, MISSIONS);
    MissionCliContext& context = *MissionCliGetContext();
    context.map = MISSION_MAP_GAME;
    context.missionId = mission;
    GmMapGetServices().setZoom(1);
    // Nothing explored yet; the camp marker in the middle of the mission's map.
    CharCliAccumMapInit(64, 128, 0);
    float map[4];
    MapGetRect(map);
    const float middle[2] = {(map[0] + map[2]) / 2, (map[1] + map[3]) / 2};
    CharCliMarkerAdd(2, {middle[0], middle[1], 0, 0}, 3, 1, 256691, u"Camp");
    m_frame = FrameCreate(m_parent, 0x20, 23, ::MapWindow, 0, u"MapWindow");
    ASSERT_TRUE(m_frame);
    FrameSetRect(m_frame, {212, 134}, {600, 500});
    Settle();
    const GdiBitmap unexplored = Shot("unexplored");
    const uicapturetest::PixelRect window = Listed({23}, unexplored);
    ASSERT_GT(window.x1 - window.x0, 200);
    // The parchment covers the window: next to nothing of the bare screen shows through.
    EXPECT_LT(Bare(unexplored, window), 0.01);

    // The marker: what it draws is around its map pixel.
    MapWindowInstance* instance = nullptr;
    for (const FrameClassEntry& entry : FrameLookup(m_frame)->classes)
        if (entry.proc == ::MapWindow)
            instance = reinterpret_cast<MapWindowInstance*>(entry.param);
    ASSERT_TRUE(instance);
    const MapWindowView& view = *instance->view;
    const GmMapPoint campMap = GmMapWorldToMap(view.missionRect, middle);
    const FrameRectF r = FrameGetScreenRect(m_frame);
    const float zoom = MapWindowGetZoom(view);
    const auto campPixel = Pixel({(r.x1 + r.x2) / 2 + (campMap.x - view.spring.current[0]) * zoom,
                                  (r.y1 + r.y2) / 2 - (campMap.y - view.spring.current[1]) * zoom});
    CharCliMarkerRemove(2);
    IFrameSend(m_frame, MARKER_EVENT, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    Settle();
    const GdiBitmap unmarked = Shot("unmarked");
    const Change marker = Diff(unexplored, unmarked, window);
    ASSERT_GT(marker.count, 4u) << "the marker draws nothing";
    EXPECT_NEAR(marker.x, campPixel.first, 6) << "the marker is not at its map pixel";
    EXPECT_NEAR(marker.y, campPixel.second, 6);

    // The block under the middle explored (and its neighbours, as the server's mark does): the
    // fog lifts there and nowhere three blocks or more away.
    const uint32_t bx = uint32_t(campMap.x / 32), by = uint32_t(campMap.y / 32);
    CharCliMapBitsMark(bx, by);
    Settle();
    const GdiBitmap explored = Shot("explored");
    const auto blockPixel =
        Pixel({(r.x1 + r.x2) / 2 + ((bx + 0.5f) * 32 - view.spring.current[0]) * zoom,
               (r.y1 + r.y2) / 2 - ((by + 0.5f) * 32 - view.spring.current[1]) * zoom});
    const double far = 3 * 32 * zoom * WIDTH / 1024.0;
    const Change farAway = Diff(unmarked, explored, window, [&](int x, int y) {
        return std::max(std::abs(x - blockPixel.first), std::abs(y - blockPixel.second)) > far;
    });
    EXPECT_EQ(farAway.count, 0u) << "the fog changed far from the explored blocks";
    const Change near = Diff(unmarked, explored, window);
    EXPECT_GT(near.count, 0u) << "the explored blocks show nothing of the satellite picture";
}

TEST_F(MapPicture, TheWorldMapCoversItsPlaneWithIconsAtTheirMissionsPixels) {
    MissionCliContext& context = *MissionCliGetContext();
    context.map = MISSION_MAP_OUTPOST;
    context.missionId = 0;
    for (const uint32_t mission : {PORT, DOUBLE})
        CharCliMissionBitSetOne(mission, 1);
    ICtlImageSetTexTransformFunc([](HandleRec*, const CtlImageTexTransform&) {});
    m_frame = FrameCreate(m_parent, 0, 133, GmMapWorldProc, 0, nullptr);
    ASSERT_TRUE(m_frame);
    FrameSetRect(m_frame, {0, 0}, {1024, 768});
    Settle();
    const GdiBitmap shown = Shot("shown");
    WorldMapScreen* world = nullptr;
    for (const FrameClassEntry& entry : FrameLookup(m_frame)->classes)
        if (entry.proc == GmMapWorldProc)
            world = reinterpret_cast<WorldMapScreen*>(entry.param);
    ASSERT_TRUE(world);
    WorldMapCamera& camera = world->camera;

    // The part of the screen the world's plane covers, from the camera: a wide world seen whole
    // leaves the screen's sides bare.
    const GmMapRectF v = WorldMapGetVisibleRect(&camera);
    const GmMapRectF plane = {std::max(v.x0, 0.0f), std::max(v.y0, 0.0f),
                              std::min(v.x1, camera.plane[0]), std::min(v.y1, camera.plane[1])};
    ASSERT_LT(plane.x0, plane.x1);
    ASSERT_LT(plane.y0, plane.y1);
    const auto lowerLeft = Pixel(WorldMapMapToFrame(&camera, {plane.x0, plane.y1}));
    const auto upperRight = Pixel(WorldMapMapToFrame(&camera, {plane.x1, plane.y0}));
    const uicapturetest::PixelRect covered = {
        int(std::ceil(lowerLeft.first)), int(std::ceil(upperRight.second)),
        int(std::floor(upperRight.first)), int(std::floor(lowerLeft.second))};
    ASSERT_GT(covered.x1 - covered.x0, 64);
    ASSERT_GT(covered.y1 - covered.y0, 64);
    // The parchment covers it. Its tiles are framed in the background's black, so the check is
    // that no square of 16 pixels is bare: a missing or misplaced tile leaves far larger ones.
    constexpr int SQUARE = 16;
    for (int y = covered.y0; y + SQUARE <= covered.y1; y += SQUARE / 2)
        for (int x = covered.x0; x + SQUARE <= covered.x1; x += SQUARE / 2)
            ASSERT_LT(Bare(shown, {x, y, x + SQUARE, y + SQUARE}), 1.0)
                << "the parchment leaves the plane bare at pixel " << x << ", " << y;
    // Beside the plane the screen stays bare: the overview fits the world's height to the
    // frame, which is wider than the world is high, and draws nothing past the world's plane.
    ASSERT_GT(covered.x0, 8);
    EXPECT_GT(Bare(shown, {0, 0, covered.x0 - 2, int(HEIGHT)}), 0.99)
        << "the overview draws beside the world's plane";

    // Each location icon sits, as listed, centred on its mission's pixel. In the overview these
    // two show no image, so only their places are checked here.
    for (const uint32_t mission : {PORT, DOUBLE}) {
        ASSERT_TRUE(FrameGetChild(m_frame, WORLD_MAP_CHILD_ICON_FIRST + mission)) << mission;
        const auto expect = Pixel(WorldMapMapToFrame(&camera, WorldMapGetMissionIconPos(mission)));
        const uicapturetest::PixelRect listed =
            Listed({133, WORLD_MAP_CHILD_ICON_FIRST + mission}, shown);
        EXPECT_NEAR((listed.x0 + listed.x1) / 2.0, expect.first, 1) << mission;
        EXPECT_NEAR((listed.y0 + listed.y1) / 2.0, expect.second, 1) << mission;
    }

    // A press on the whole world zooms in around it. In the close view the icon draws its
    // image, and what it draws is around its mission's pixel.
    const FramePoint at = WorldMapMapToFrame(&camera, WorldMapGetMissionIconPos(DOUBLE));
    const FrameMouseMsg press = {0, 0, at.x / camera.width * 2 - 1, at.y / camera.height * 2 - 1, 0,
                                 1, 0};
    IFrameSend(m_frame, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    Settle();
    ASSERT_EQ(world->state, uint32_t(WORLD_MAP_CLOSE_VIEW));
    const GdiBitmap close = Shot("close");
    const uint32_t icon = FrameGetChild(m_frame, WORLD_MAP_CHILD_ICON_FIRST + DOUBLE);
    ASSERT_TRUE(icon);
    const auto expect = Pixel(WorldMapMapToFrame(&camera, WorldMapGetMissionIconPos(DOUBLE)));
    FrameShow(icon, 0);
    Settle();
    const GdiBitmap hidden = Shot("hidden");
    const Change drawn = Diff(close, hidden, {0, 0, int(WIDTH), int(HEIGHT)});
    ASSERT_GT(drawn.count, 16u) << "the icon draws nothing";
    EXPECT_NEAR(drawn.x, expect.first, 4);
    EXPECT_NEAR(drawn.y, expect.second, 4);
}

} // namespace mapscenario
