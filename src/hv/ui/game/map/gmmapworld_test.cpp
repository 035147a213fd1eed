/*
 * Checks the world map screen on two levels. The camera, icon look and panel placement helpers are
 * called directly with tables of numbers, while the rest opens a real screen in a test frame over
 * a small set of made-up missions. The fixture fills the shared mission state in SetUp, so a test
 * changes that state first and calls Open afterwards, then drives the screen with mouse, key,
 * tick, timer and broadcast messages. Results are read from the screen's own record, from its
 * child frames and from static lists that hooks fill with travel events and arrow transforms.
 * SetUp empties those lists, since they outlive a single test.
 */
#include "hv/ui/game/map/gmmapworld.h"
#include "hv/ui/game/map/gmmapworldint.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constworld.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/map/gmmapctllocationtag.h"
#include "hv/ui/game/map/gmmapinfo.h"
#include "hv/ui/game/map/gmmapservices.h"
#include "hv/ui/game/map/gmmaptestframes.h"
#include "hv/ui/game/map/gmmapviewint.h"
#include "hv/ui/game/map/gmmapwindow.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/uiapi.h"

namespace worldmaptest {

// A camera over world 1's land (1536 x 1440 at (286, 190)).
WorldMapCamera Camera(float w, float h, float z) {
    // The valid flag keeps its default, so the first call for the visible rectangle has to compute
    // it from the values set here.
    WorldMapCamera camera;
    camera.width = w;
    camera.height = h;
    camera.z = z;
    // Edges as left, top, right, bottom in map pixels: x runs 286 to 1822 and y 190 to 1630, which
    // puts the land's middle at (1054, 910). Many expectations below rest on that point.
    camera.world = {286, 190, 286 + 1536, 190 + 1440};
    // Current and target are equal, so the camera is at rest and a test can tell which of the two
    // a call changes.
    camera.spring.current[0] = camera.spring.target[0] = 1000;
    camera.spring.current[1] = camera.spring.target[1] = 900;
    return camera;
}

// At z 1 one frame pixel is one map pixel around the spring's centre. At z 0 the larger of the two
// land-to-frame ratios is used around the land's middle, so the whole land fits and the other axis
// shows more than the land. With ratio 2.4 the 800 pixel width covers 1920 map pixels, 960 each
// side of 1054, hence 94 to 2014. Values between blend both centre and size.
TEST(GmMapWorldCamera, TheVisibleRectangleBlendsTheCloseViewAndTheWholeWorld) {
    struct Case {
        const char* name;
        float w, h, z;
        GmMapRectF expect;
    } cases[] = {
        {"close view: 1:1 around the centre", 800, 600, 1, {600, 600, 1400, 1200}},
        // Wider than high: the height fits (1440 / 600 = 2.4 map pixels a frame pixel).
        {"overview fits the height", 800, 600, 0, {94, 190, 2014, 1630}},
        // Higher than wide: the width fits (1536 / 400 = 3.84).
        {"overview fits the width", 400, 600, 0, {286, -242, 1822, 2062}},
        // Half way: centre (1000 + 1054) / 2, (900 + 910) / 2; half width (800 * 2.4 + 800) / 4,
        // half height (600 * 2.4 + 600) / 4.
        {"half way", 800, 600, 0.5f, {347, 395, 1707, 1415}},
    };
    for (const Case& c : cases) {
        WorldMapCamera camera = Camera(c.w, c.h, c.z);
        const GmMapRectF v = WorldMapGetVisibleRect(&camera);
        EXPECT_NEAR(v.x0, c.expect.x0, 1e-3) << c.name;
        EXPECT_NEAR(v.y0, c.expect.y0, 1e-3) << c.name;
        EXPECT_NEAR(v.x1, c.expect.x1, 1e-3) << c.name;
        EXPECT_NEAR(v.y1, c.expect.y1, 1e-3) << c.name;
    }
    // The rectangle is kept until the camera is invalidated.
    WorldMapCamera camera = Camera(800, 600, 1);
    WorldMapGetVisibleRect(&camera);
    // Moving the spring by hand leaves the stored rectangle in place, so the left edge stays 600.
    // Once valid is cleared it becomes 1200 - 400 = 800. Code that moves the camera must therefore
    // clear the flag.
    camera.spring.current[0] = 1200;
    EXPECT_FLOAT_EQ(WorldMapGetVisibleRect(&camera).x0, 600);
    camera.valid = false;
    EXPECT_FLOAT_EQ(WorldMapGetVisibleRect(&camera).x0, 800);
}

// The centre has to stay half a frame away from each land edge: with 800 pixels of width, x may go
// from 286 + 400 = 686 to 1822 - 400 = 1422. A 2000 pixel frame is wider than the 1536 of land, so
// x becomes the middle, 1054, while y is still clamped by itself from 250 to 190 + 300 = 490.
TEST(GmMapWorldCamera, ClampKeepsTheFrameOnTheLandOrCentresIt) {
    struct Case {
        const char* name;
        float w, h;
        GmMapPoint target, expect;
    } cases[] = {
        {"inside", 800, 600, {1000, 900}, {1000, 900}},
        {"west edge", 800, 600, {300, 900}, {286 + 400, 900}},
        {"south-east corner", 800, 600, {5000, 5000}, {1822 - 400, 1630 - 300}},
        {"a frame wider than the land keeps its middle", 2000, 600, {300, 250}, {1054, 490}},
    };
    for (const Case& c : cases) {
        WorldMapCamera camera = Camera(c.w, c.h, 1);
        camera.spring.target[0] = c.target.x;
        camera.spring.target[1] = c.target.y;
        // Without the immediate flag just the target is corrected, and the current position is
        // left for the spring to move.
        WorldMapClampTarget(&camera, false);
        EXPECT_EQ(camera.spring.target[0], c.expect.x) << c.name;
        EXPECT_EQ(camera.spring.target[1], c.expect.y) << c.name;
        EXPECT_EQ(camera.spring.current[0], 1000.0f) << c.name << ": not immediate";
        // The second call finds a target that is already in range, so what it adds is the copy
        // into the current position.
        WorldMapClampTarget(&camera, true);
        EXPECT_EQ(camera.spring.current[0], c.expect.x) << c.name;
        EXPECT_EQ(camera.spring.current[1], c.expect.y) << c.name;
    }
}

// The frame's origin is its lower left corner, which shows the map's largest y. The view is 600 to
// 1400 by 600 to 1200, so map point (700, 1100) lies 700 - 600 = 100 pixels from the left and 1200
// - 1100 = 100 from the bottom.
TEST(GmMapWorldCamera, FramePixelsCountUpwardWhileMapPixelsCountSouth) {
    WorldMapCamera camera = Camera(800, 600, 1);
    const GmMapPoint lowerLeft = WorldMapFrameToMap(&camera, {0, 0});
    EXPECT_EQ(lowerLeft.x, 600.0f);
    EXPECT_EQ(lowerLeft.y, 1200.0f);
    const GmMapPoint upper = WorldMapFrameToMap(&camera, {400, 600});
    EXPECT_EQ(upper.x, 1000.0f);
    EXPECT_EQ(upper.y, 600.0f);
    const FramePoint back = WorldMapMapToFrame(&camera, {700, 1100});
    EXPECT_EQ(back.x, 100.0f);
    EXPECT_EQ(back.y, 100.0f);
}

// Steps count down from 2 while zooming in and up from 0 while zooming out, and in both directions
// the look changes on reaching step 1. Outside the zooms the step must not matter, which the rows
// with 3 check. Icons are disabled while the view moves, by a drag or by a zoom.
TEST(GmMapWorldIcons, TheLookAndEnablingFollowTheStateAndStep) {
    struct Case {
        uint32_t state, step, look;
        bool enabled;
    } cases[] = {
        {WORLD_MAP_DRAGGING, 3, GM_MAP_LOOK_CLOSE, false},
        {WORLD_MAP_CLOSE_VIEW, 3, GM_MAP_LOOK_CLOSE, true},
        {WORLD_MAP_OVERVIEW, 3, GM_MAP_LOOK_OVERVIEW, true},
        {WORLD_MAP_ZOOMING_IN, 2, GM_MAP_LOOK_OVERVIEW, false},
        {WORLD_MAP_ZOOMING_IN, 1, GM_MAP_LOOK_CLOSE, false},
        {WORLD_MAP_ZOOMING_OUT, 0, GM_MAP_LOOK_CLOSE, false},
        {WORLD_MAP_ZOOMING_OUT, 1, GM_MAP_LOOK_OVERVIEW, false},
        {WORLD_MAP_ZOOMING_OUT, 2, GM_MAP_LOOK_OVERVIEW, false},
        {WORLD_MAP_CREATED, 3, GM_MAP_LOOK_CLOSE, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorldMapIconLook(c.state, c.step), c.look) << c.state << "/" << c.step;
        EXPECT_EQ(WorldMapIconsEnabled(c.state), c.enabled) << c.state;
    }
}

// The panel keeps a gap of 28 pixels from its anchor on both axes. On the near side the gap is
// added, 100 + 28 = 128. On the far side the panel's own size comes off too, because its position
// is its lower left corner: 900 - 200 - 28 = 672. The middle row fixes the tie, so an anchor at
// exactly half the frame is treated as far.
TEST(GmMapWorldIcons, ThePanelOpensTowardTheFramesMiddle) {
    struct Case {
        const char* name;
        FramePoint anchor, expect;
    } cases[] = {
        {"lower left: right and above", {100, 100}, {128, 128}},
        {"lower right: left and above", {900, 100}, {900 - 200 - 28, 128}},
        {"upper left: right and below", {100, 600}, {128, 600 - 150 - 28}},
        {"upper right: left and below", {900, 600}, {672, 422}},
        {"on the middle counts as the far half", {500, 350}, {272, 172}},
    };
    for (const Case& c : cases) {
        const FramePoint at = WorldMapPanelPos(c.anchor, {200, 150}, {1000, 700});
        EXPECT_EQ(at.x, c.expect.x) << c.name;
        EXPECT_EQ(at.y, c.expect.y) << c.name;
    }
}

// The demo missions the screen tests place in the state table.
constexpr uint32_t HERE = 100;    // the current mission, world 1
constexpr uint32_t TOWN = 101;    // travel offered
constexpr uint32_t SIGHT = 102;   // a location shown, no travel (type 17)
constexpr uint32_t HUB = 103;     // flag 0x10000: shown only beside ports
constexpr uint32_t BLANK = 104;   // no position at all
constexpr uint32_t HALL = 105;    // a guild hall
constexpr uint32_t LOCKED = 106;  // not unlocked
constexpr uint32_t FORWARD = 107; // travels to its successor
constexpr uint32_t FAR = 108;     // far south-east
constexpr uint32_t ISLAND = 109;  // a mission south of the land with its own map
// RecordTravel multiplies this by four for the number of payload bytes it copies.
constexpr uint32_t TRAVEL_WORDS = 4;

// One recorded broadcast. The payload is copied while the broadcast runs, so a test can read it
// afterwards without relying on the sender's buffer.
struct Travel {
    uint32_t id;
    std::vector<uint8_t> bytes;
};

// The broadcast hook is a plain function with no context argument, so its results go to static
// storage that SetUp clears before each test.
std::vector<Travel>& Travels() {
    static std::vector<Travel> s_travels;
    return s_travels;
}

// Chooses the payload size by message id, because the hook receives a pointer without a length.
// Ids other than the three travel events are dropped, so a test can compare the list's size with
// the number of travel requests alone.
void RecordTravel(uint32_t msgId, const void* argument, void*) {
    size_t bytes = 0;
    if (msgId == WORLD_MAP_EVENT_TRAVEL)
        bytes = TRAVEL_WORDS * 4;
    else if (msgId == WORLD_MAP_EVENT_TRAVEL_HALL)
        bytes = GUILD_KEY_BYTES;
    else if (msgId != WORLD_MAP_EVENT_LEAVE_HALL)
        return;
    const auto* at = static_cast<const uint8_t*>(argument);
    // Leaving the hall has no payload, so a null argument is recorded as an empty list instead of
    // being read.
    Travels().push_back(
        {msgId, at ? std::vector<uint8_t>(at, at + bytes) : std::vector<uint8_t>()});
}

// Transforms set on image controls, in the order they were set. The arrow test looks at the last
// one.
std::vector<CtlImageTexTransform>& Turns() {
    static std::vector<CtlImageTexTransform> s_turns;
    return s_turns;
}

// Copies the bytes into words rather than casting the pointer, which avoids any question of
// alignment. A 16-byte travel payload gives four words.
std::vector<uint32_t> Words(const Travel& travel) {
    std::vector<uint32_t> words(travel.bytes.size() / 4);
    std::memcpy(words.data(), travel.bytes.data(), words.size() * 4);
    return words;
}

// Fixture with one world map screen under a parent frame. Its helpers reach the screen in three
// ways that are not interchangeable: Tick moves the animations and the camera, IFrameTimersAdvance
// fires the hold and close timers, and Layout or Step places the children.
class GmMapWorld : public gmmaptest::FramesTest<gmtestkit::GmViewEventContextTest> {
protected:
    void SetUp() override {
        FramesTest::SetUp();
        gmmaptest::State& s = gmmaptest::S();
        // Gives a mission a row in world 1, unlocked, with no successor and listed among the
        // world's missions. Tests and the lines below change single words afterwards, so each
        // exception differs from an ordinary mission in one rule.
        auto place = [&s](uint32_t m, uint32_t type, uint32_t x, uint32_t y) {
            gmmaptest::Row& row = s.At(m);
            row[CONST_MISSION_WORD_WORLD] = 1;
            row[CONST_MISSION_WORD_TYPE] = type;
            row[CONST_MISSION_WORD_NAME] = 3008;
            row[CONST_MISSION_WORD_DESCRIPTION] = 3008;
            row[CONST_MISSION_WORD_SUCCESSOR] = GM_MAP_NO_MISSION;
            row[CONST_MISSION_WORD_MAP_X] = x;
            row[CONST_MISSION_WORD_MAP_Y] = y;
            s.Unlock(m);
            s.worldMissions.push_back(m);
        };
        place(HERE, 5, 900, 800);
        gmmaptest::Row& here = s.At(HERE);
        // Left, top, right and bottom in map pixels, 100 wide and 80 high. The size has to agree
        // with mapRect below, since game points are converted to map points through both.
        const uint32_t rect[4] = {850, 760, 950, 840};
        std::copy(rect, rect + 4, here.begin() + CONST_MISSION_WORD_OUTPOST_RECT);
        place(TOWN, 5, 1000, 900);
        place(SIGHT, GM_MAP_TYPE_LOCATION_A, 1100, 950);
        place(HUB, 5, 1050, 850);
        s.At(HUB)[CONST_MISSION_WORD_FLAGS] = CONST_MISSION_FLAG_ALWAYS_OPEN;
        place(BLANK, 5, 0, 0);
        place(HALL, GM_MAP_TYPE_GUILD_HALL, 950, 1000);
        place(LOCKED, 5, 980, 880);
        // Takes back the unlock that place has just given. For mission 106 that is bit 10 of word
        // 3, as 106 = 3 * 32 + 10.
        s.unlocked[LOCKED / 32] &= ~(1u << (LOCKED % 32));
        place(FORWARD, 5, 1020, 920);
        s.At(FORWARD)[CONST_MISSION_WORD_FLAGS] = CONST_MISSION_FLAG_TO_SUCCESSOR;
        s.At(FORWARD)[CONST_MISSION_WORD_SUCCESSOR] = TOWN;
        place(FAR, 5, 1800, 1600);
        place(ISLAND, 5, 400, 1500);
        // The top, 1700, lies below the land's southern edge at 1630, which is what makes this
        // mission one outside the world picture.
        const uint32_t south[4] = {300, 1700, 500, 1800};
        std::copy(south, south + 4, s.At(ISLAND).begin() + CONST_MISSION_WORD_OUTPOST_RECT);
        s.missionId = HERE;
        s.mapKind = MISSION_MAP_OUTPOST;
        // Game units, 96 to a map pixel, so the mission's map is 9600 by 7680 and matches the
        // rectangle of 100 by 80 above.
        s.mapRect[2] = 100 * 96;
        s.mapRect[3] = 80 * 96;
        Travels().clear();
        FrameSetBroadcastHook(RecordTravel);
        // The screen reads this choice while it opens, so it is put back to closed for each test.
        PrefSetFlag(WORLD_MAP_PREF_MISSION_MAP, 0);
        Turns().clear();
        ICtlImageSetTexTransformFunc(
            [](HandleRec*, const CtlImageTexTransform& entry) { Turns().push_back(entry); });
    }
    // A test may have put in its own services table, and SetUp put in the image hook. Both are
    // replaced before the screen goes, so neither carries over into the next test.
    void TearDown() override {
        ICtlImageSetTexTransformFunc(nullptr);
        GmMapServicesInstall(nullptr);
        TearDownWith(m_screen);
    }

    // Creates the screen and lays it out at once, because positions and the visible rectangle
    // depend on its size. It returns 0 on failure, so callers assert the result before they use
    // Screen or Child. State the screen reads while opening must be set before this call.
    uint32_t Open(uint32_t world, float w = 1000, float h = 700) {
        // Placed by the test rather than filling the parent, so that its size is the test's.
        m_screen = FrameCreate(m_parent, 0, 133, GmMapWorldProc, world, nullptr);
        if (m_screen)
            Layout(w, h);
        return m_screen;
    }
    void Layout(float w, float h) {
        FrameSetRect(m_screen, {0, 0}, {w, h});
        Step(0); // the frame system lays the screen and its children out
    }
    // Finds the screen's record by looking for its window procedure among the frame's classes. The
    // result is a reference to the live record, so it shows later changes without a new call and
    // must not be used once the screen is gone. With no record there is nothing to refer to, hence
    // the abort.
    WorldMapScreen& Screen() {
        for (const FrameClassEntry& entry : FrameLookup(m_screen)->classes)
            if (entry.proc == GmMapWorldProc)
                return *reinterpret_cast<WorldMapScreen*>(entry.param);
        ADD_FAILURE() << "no world map record";
        std::abort();
    }
    // Sends one tick straight to the screen. It does not advance the frame timers, so a hold or a
    // delayed close needs IFrameTimersAdvance.
    void Tick(float seconds) {
        const FrameTickMsg tick = {seconds, seconds};
        IFrameSend(m_screen, FRAME_MSG_TICK, &tick, nullptr);
    }
    // A mouse message at frame pixels (x, y) of a 1000 x 700 frame.
    void Mouse(uint32_t msg, uint32_t button, float x, float y, uint32_t held) {
        // Positions are sent in the range -1 to 1, so (500, 350) becomes (0, 0). The divisors are
        // half of 1000 and 350 as half of 700, so a screen of another size would get wrong points.
        // Held is a mask of the buttons down after the event: 1 for left, 4 for middle, 5 for
        // both.
        const FrameMouseMsg mouse = {button, 0, x / 500 - 1, y / 350 - 1, 1, held, 0};
        IFrameSend(m_screen, msg, &mouse, nullptr);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_screen, code); }
    // Gives 0 when the mission has no icon, which is how tests ask whether it is shown.
    uint32_t Icon(uint32_t mission) const { return Child(WORLD_MAP_CHILD_ICON_FIRST + mission); }
    // Sends the notification directly to the screen as if the label had raised it, which tests the
    // screen's answer apart from the label's own mouse handling.
    void NotifyFromIcon(uint32_t mission, uint32_t notify) {
        const FrameNotifyMsg msg = {Icon(mission), WORLD_MAP_CHILD_ICON_FIRST + mission, notify, 0,
                                    0};
        IFrameSend(m_screen, FRAME_MSG_CHILD_NOTIFY, &msg, nullptr);
    }
    bool HasTimer(uint32_t code) const {
        for (const FrameTimerNode& node : FrameLookup(m_screen)->timers)
            if (node.code == code)
                return true;
        return false;
    }
    // Turns position and size into edges. Frame y counts upward, so y1 is the lower edge and y2
    // the upper one.
    FrameRectF Rect(uint32_t frame) const {
        FramePoint pos = {}, size = {};
        FrameGetRect(frame, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    // An agent focused at a game-world point.
    void FocusAt(float x) {
        // A fatal assertion leaves this helper alone, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE. The x is in game units: 96 * 50 lies 50 map pixels
        // into the mission's map.
        ASSERT_TRUE(gmtestkit::MakeCharacterView(50, 3, x));
        AvSetFocusAgent(50);
    }

    // Stays 0 until Open. It holds a single frame, so a second Open in one test would lose the
    // first.
    uint32_t m_screen = 0;
};

// A world that cannot zoom has one view, centred on x = 286 + 1536 / 2 = 1054 when no player is
// placed.
TEST_F(GmMapWorld, ASmallWorldOpensInTheCloseViewAtTheLandsMiddle) {
    ASSERT_TRUE(Open(1));
    WorldMapScreen& screen = Screen();
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_CLOSE_VIEW));
    EXPECT_EQ(screen.zoomable, 0u);
    EXPECT_EQ(screen.cursorArt, 0u) << "a small world keeps the default cursor";
    EXPECT_EQ(screen.camera.z, 1.0f);
    EXPECT_EQ(screen.missionRect.x0, 850u);
    EXPECT_EQ(screen.camera.spring.current[0], 1054.0f) << "no player position: the middle";
    ASSERT_TRUE(screen.mapView);
    EXPECT_EQ(screen.mapView->options, MAP_VIEW_OPTION_DRIFT);
    EXPECT_EQ(screen.mapView->detailBlend, 1.0f);
    EXPECT_TRUE(FrameTestStyles(m_screen, FRAME_STYLE_CLIP)) << "made with style 0: no render call";
    EXPECT_TRUE(FrameIsShown(Child(WORLD_MAP_CHILD_ARROW)));
    EXPECT_TRUE(Child(WORLD_MAP_CHILD_CLOSE));
    EXPECT_TRUE(Child(WORLD_MAP_CHILD_TITLE));
    EXPECT_FALSE(Child(WORLD_MAP_CHILD_LEAVE));
    EXPECT_FALSE(Child(WORLD_MAP_CHILD_MISSION_MAP));
    // A held press neither zooms out nor drags here.
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, 500, 350, 1);
    // Without an overview there is nothing for a hold to zoom out to, so no timer may start. The
    // move that follows is 100 pixels, far beyond the distance that starts a drag in a large
    // world, and the middle button is tried as well.
    EXPECT_FALSE(HasTimer(WORLD_MAP_TIMER_HOLD));
    Mouse(FRAME_MSG_MOUSE_MOVE, 0, 600, 350, 1);
    Mouse(FRAME_MSG_MOUSE_DOWN, 2, 600, 350, 5);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_CLOSE_VIEW));
}

TEST_F(GmMapWorld, TheArrowTurnsWithTheCamerasViewAboutThePicturesCentre) {
    // Static, so the table is still there when the screen calls into it later. It has to be
    // installed before Open, because the first transform is set while the screen opens. Only the
    // third entry, which gives eye and target, matters for the turn.
    static const GmMapServices s_east = {[] { return 1.0f; }, [](float) {},
                                         [](float eye[3], float target[3]) {
                                             eye[0] = eye[1] = eye[2] = 0;
                                             target[0] = 5; // looking east
                                             target[1] = target[2] = 0;
                                             return true;
                                         },
                                         [](uint32_t, uint32_t) {}, [](uint32_t) { return 0u; }};
    GmMapServicesInstall(&s_east);
    ASSERT_NO_FATAL_FAILURE(FocusAt(96 * 50));
    ASSERT_TRUE(Open(1));
    ASSERT_FALSE(Turns().empty());
    const CtlImageTexTransform& turn = Turns().back();
    EXPECT_EQ(turn.slot, 0u);
    // Read by rows this maps picture point (u, v) to (v, 1 - u), a quarter turn. The 1 in the last
    // column keeps the centre in place: (0.5, 0.5) maps to itself, whereas a turn about the corner
    // would push the picture out of its frame.
    const float expect[3][4] = {{0, 1, 0, 0}, {-1, 0, 0, 1}, {0, 0, 1, 0}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(turn.matrix[row][column], expect[row][column]) << row << column;
    // The arrow's 32 x 32 picture sits centred on the player's map point.
    WorldMapScreen& screen = Screen();
    const FramePoint at = WorldMapMapToFrame(&screen.camera, WorldMapGetPlayerPos(screen));
    const FrameRectF r = Rect(Child(WORLD_MAP_CHILD_ARROW));
    // Half of the 32 pixel picture lies left of the player's point.
    EXPECT_NEAR(r.x1, at.x - 16, 0.01f);
    EXPECT_NEAR(r.y2 - r.y1, 32, 0.01f);
}

// The screen must cope with an empty map view. The tick and the step run the paths that would
// otherwise update and lay out the land.
TEST_F(GmMapWorld, AWorldWithoutMapImagesStillOpensItsScreen) {
    gmmaptest::S().At(HERE)[CONST_MISSION_WORD_WORLD] = 7;
    ASSERT_TRUE(Open(7));
    WorldMapScreen& screen = Screen();
    EXPECT_FALSE(screen.mapView) << "no land to draw";
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_CLOSE_VIEW));
    Tick(0.5f);
    Step(16);
    EXPECT_TRUE(Child(WORLD_MAP_CHILD_CLOSE)) << "the screen can still be closed";
}

// Of the two ratios, 8192 / 1000 = 8.19 and 9216 / 700 = 13.17, the larger one is used, so the
// height fills the frame exactly and the width has room to spare.
TEST_F(GmMapWorld, ALargeWorldWithoutThePlayersPlaceOpensInTheOverview) {
    gmmaptest::S().At(HERE)[CONST_MISSION_WORD_WORLD] = 0;
    ASSERT_TRUE(Open(0));
    WorldMapScreen& screen = Screen();
    EXPECT_EQ(screen.zoomable, 1u);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_OVERVIEW));
    EXPECT_EQ(screen.camera.z, 0.0f);
    EXPECT_EQ(screen.mapView->detailBlend, 0.0f);
    EXPECT_EQ(screen.cursorArt, 52793u);
    // The whole land (8192 x 9216) fitted by its height into 700 pixels.
    const GmMapRectF v = WorldMapGetVisibleRect(&screen.camera);
    EXPECT_FLOAT_EQ(v.y1 - v.y0, 9216);
    EXPECT_FLOAT_EQ(screen.mapView->markerScale, 1.0f);
    // A press at a point that is not a number zooms nowhere.
    const FrameMouseMsg nan = {0, 0, NAN, 0, 1, 1, 0};
    IFrameSend(m_screen, FRAME_MSG_MOUSE_DOWN, &nan, nullptr);
    IFrameSend(m_screen, FRAME_MSG_MOUSE_MOVE, &nan, nullptr);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_OVERVIEW));
    // A NaN that got into the spring would stay there through all later arithmetic, so the press
    // has to be refused before the camera is touched. The last mouse position stays infinite, the
    // mark for not seen yet.
    EXPECT_TRUE(std::isfinite(screen.camera.spring.current[0]));
    EXPECT_TRUE(std::isinf(screen.lastMouse.x)) << "no mouse position was seen";
}

TEST_F(GmMapWorld, APlacedPlayerOpensTheCloseViewOnHimWithTheZoomCursor) {
    gmmaptest::S().At(HERE)[CONST_MISSION_WORD_WORLD] = 0;
    ASSERT_NO_FATAL_FAILURE(FocusAt(96 * 50));
    ASSERT_TRUE(Open(0));
    WorldMapScreen& screen = Screen();
    const GmMapPoint p = WorldMapGetPlayerPos(screen);
    ASSERT_GT(p.x, 0.0f);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_CLOSE_VIEW));
    EXPECT_EQ(screen.cursorArt, 52795u);
    // The centre is the player's place, clamped so that the frame stays on the land.
    EXPECT_FLOAT_EQ(screen.camera.spring.current[0], std::max(p.x, 500.0f));
    // At one to one the centre cannot come closer to the north edge than half the 700 pixel
    // height, just as 500 limits it from the west.
    EXPECT_FLOAT_EQ(screen.camera.spring.current[1], std::max(p.y, 350.0f));
}

// Runs a whole cycle of overview, zoom in, close view, hold and zoom out. The times given to Tick
// add up, and a zoom takes 0.4 seconds, so 0.09 seconds is a fraction of 0.225 and 0.18 seconds is
// 0.45.
TEST_F(GmMapWorld, ZoomsRunTheirStepsOnTheClock) {
    gmmaptest::S().At(HERE)[CONST_MISSION_WORD_WORLD] = 0;
    ASSERT_TRUE(Open(0));
    WorldMapScreen& screen = Screen();
    ASSERT_EQ(screen.state, uint32_t(WORLD_MAP_OVERVIEW));
    // A press in the overview zooms in toward the pressed point.
    const GmMapPoint target = WorldMapFrameToMap(&screen.camera, {500, 350});
    // The icon and its name are looked up once and checked again during the zoom, so the same
    // frames must survive the change of look.
    const uint32_t icon = Icon(TOWN);
    ASSERT_TRUE(icon) << "the overview shows every icon";
    const uint32_t name = FrameGetChild(icon, GM_MAP_LOCATION_CHILD_NAME);
    EXPECT_FALSE(FrameIsShown(name)) << "the overview look hides the names";
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, 500, 350, 1);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_ZOOMING_IN));
    EXPECT_FALSE(FrameIsEnabled(icon)) << "icons rest while the view moves";
    EXPECT_EQ(screen.animStep, 2u);
    // The centre jumps to the pressed point at once. No jump is seen, because at z 0 the visible
    // rectangle depends on the land's middle and the spring's centre gains weight as z grows.
    EXPECT_FLOAT_EQ(screen.camera.spring.current[0], target.x);
    EXPECT_FLOAT_EQ(screen.mapView->viewSize[0], 1000);
    // The easing expected for z, flat at both ends. A fraction of 0.45 gives 0.2025 * 2.1 = 0.425,
    // a little behind linear. The zoom out uses the same curve on one minus the fraction.
    auto smooth = [](float x) { return x * x * (3 - 2 * x); };
    struct Step {
        float seconds;
        uint32_t state, step;
        float z;
    } steps[] = {
        {0.09f, WORLD_MAP_ZOOMING_IN, 2, smooth(0.225f)},
        {0.09f, WORLD_MAP_ZOOMING_IN, 1, smooth(0.45f)}, // past 0.4
        {0.16f, WORLD_MAP_ZOOMING_IN, 0, smooth(0.85f)}, // past 0.8
        {0.1f, WORLD_MAP_CLOSE_VIEW, 0, 1.0f},
    };
    // Plays part of a table, so a test can stop between two steps and look at the icons. The
    // detail blend has to equal z on each tick, or the close detail would fade out of time with
    // the movement.
    auto run = [&](const Step* first, const Step* last) {
        for (const Step* s = first; s != last; ++s) {
            Tick(s->seconds);
            EXPECT_EQ(screen.state, s->state) << screen.animTime;
            EXPECT_EQ(screen.animStep, s->step) << screen.animTime;
            EXPECT_NEAR(screen.camera.z, s->z, 1e-4) << screen.animTime;
            EXPECT_NEAR(screen.mapView->detailBlend, s->z, 1e-4) << screen.animTime;
        }
    };
    // Stops after 0.18 seconds, when the fraction 0.45 has passed 0.4 and step 1 has just begun.
    // The view is still moving there, but the names are back.
    run(std::begin(steps), std::begin(steps) + 2);
    EXPECT_TRUE(FrameIsShown(name)) << "step 1 has the close-view look";
    run(std::begin(steps) + 2, std::end(steps));
    EXPECT_EQ(screen.cursorArt, 52795u);
    // A press held 0.2 seconds zooms out; a shorter one does nothing.
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, 500, 350, 1);
    ASSERT_TRUE(HasTimer(WORLD_MAP_TIMER_HOLD));
    // The release has to remove the timer. Otherwise it would fire later and zoom out after a
    // plain click.
    Mouse(FRAME_MSG_MOUSE_UP, 0, 500, 350, 0);
    EXPECT_FALSE(HasTimer(WORLD_MAP_TIMER_HOLD)) << "a click is not a hold";
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, 500, 350, 1);
    // Just under the limit nothing happens, and the next 0.02 seconds bring the total to 0.21,
    // past the 0.2 of a hold.
    IFrameTimersAdvance(0.19f);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_CLOSE_VIEW));
    IFrameTimersAdvance(0.02f);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_ZOOMING_OUT));
    EXPECT_EQ(screen.animStep, 0u);
    // The fractions run forward while z runs back: 0.09 / 0.4 = 0.225 leaves 0.775, and 0.25 / 0.4
    // = 0.625 leaves 0.375. The last tick goes past the end, and z must stop at exactly 0.
    const Step out[] = {
        {0.09f, WORLD_MAP_ZOOMING_OUT, 1, smooth(0.775f)}, // past 0.2
        {0.16f, WORLD_MAP_ZOOMING_OUT, 2, smooth(0.375f)}, // past 0.6
        {0.2f, WORLD_MAP_OVERVIEW, 2, 0.0f},
    };
    run(std::begin(out), std::end(out));
    EXPECT_EQ(screen.cursorArt, 52793u);
}

// A drag starts 3 pixels from the press and shares the left button with the hold, so whichever
// comes first has to cancel the other.
TEST_F(GmMapWorld, DraggingMovesTheMapWithTheMouseInALargeWorld) {
    gmmaptest::S().At(HERE)[CONST_MISSION_WORD_WORLD] = 0;
    ASSERT_NO_FATAL_FAILURE(FocusAt(96 * 50));
    ASSERT_TRUE(Open(0));
    WorldMapScreen& screen = Screen();
    ASSERT_EQ(screen.state, uint32_t(WORLD_MAP_CLOSE_VIEW));
    const float x0 = screen.camera.spring.current[0], y0 = screen.camera.spring.current[1];
    // Gives the screen a known mouse position before the press, as movement is measured from the
    // last position seen.
    Mouse(FRAME_MSG_MOUSE_MOVE, 0, 500, 350, 0);
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, 500, 350, 1);
    Mouse(FRAME_MSG_MOUSE_MOVE, 0, 502, 350, 1);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_CLOSE_VIEW)) << "2 pixels are not a drag";
    Mouse(FRAME_MSG_MOUSE_MOVE, 0, 503, 350, 1);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_DRAGGING));
    EXPECT_FALSE(HasTimer(WORLD_MAP_TIMER_HOLD));
    EXPECT_EQ(screen.cursorArt, 89821u);
    // The map moves by the last step alone, 503 - 502 = 1, and not by the 3 pixels since the
    // press, so crossing the threshold causes no jump.
    EXPECT_FLOAT_EQ(screen.camera.spring.current[0], x0 - 1) << "the map follows the mouse";
    // Right 40 and up 30 frame pixels: the centre goes west 40 and south 30 map pixels.
    Mouse(FRAME_MSG_MOUSE_MOVE, 0, 543, 380, 1);
    EXPECT_FLOAT_EQ(screen.camera.spring.current[0], x0 - 41);
    EXPECT_FLOAT_EQ(screen.camera.spring.current[1], y0 + 30);
    // The drawn rectangle follows in the same message: its left edge is the new centre less half
    // of the 1000 pixel frame.
    EXPECT_FLOAT_EQ(screen.mapView->drawRect[0], x0 - 41 - 500);
    Mouse(FRAME_MSG_MOUSE_UP, 0, 543, 380, 0);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_CLOSE_VIEW));
    EXPECT_EQ(screen.cursorArt, 52795u);
    // The middle button drags at once; releasing it with the left still held keeps dragging.
    Mouse(FRAME_MSG_MOUSE_DOWN, 2, 543, 380, 4);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_DRAGGING));
    // The held mask still has the left button, so the drag goes on until the next release leaves
    // the mask at 0.
    Mouse(FRAME_MSG_MOUSE_UP, 2, 543, 380, 1);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_DRAGGING));
    Mouse(FRAME_MSG_MOUSE_UP, 0, 543, 380, 0);
    EXPECT_EQ(screen.state, uint32_t(WORLD_MAP_CLOSE_VIEW));
}

// The leave button needs both settings: the current mission is of the guild hall type and is the
// player's own hall. Button widths are tested as minimums, since a caption may need more than 120
// pixels.
TEST_F(GmMapWorld, LayoutPutsTheButtonsLowerRightAndTheTitleBetween) {
    gmmaptest::S().At(HERE)[CONST_MISSION_WORD_TYPE] = GM_MAP_TYPE_GUILD_HALL;
    gmmaptest::S().hallMission = HERE;
    ASSERT_TRUE(Open(1, 1000, 700));
    const uint32_t close = Child(WORLD_MAP_CHILD_CLOSE), leave = Child(WORLD_MAP_CHILD_LEAVE);
    ASSERT_TRUE(close && leave) << "a guild hall offers the leave button";
    const FrameRectF c = Rect(close), l = Rect(leave), t = Rect(Child(WORLD_MAP_CHILD_TITLE));
    EXPECT_FLOAT_EQ(c.x2, 996) << "4 pixels from the right edge";
    EXPECT_FLOAT_EQ(c.y1, 0);
    EXPECT_GE(c.x2 - c.x1, 120);
    EXPECT_FLOAT_EQ(l.x2, c.x1) << "the leave button beside the close button";
    EXPECT_GE(l.x2 - l.x1, 120);
    EXPECT_NEAR((t.x1 + t.x2) / 2, 500, 0.5f);
    EXPECT_FLOAT_EQ(t.y1, 0) << "a short title sits on the lower edge";
    // In a frame too narrow for both, the title rises above the buttons.
    Layout(300, 700);
    // Two buttons of at least 120 pixels and the margin of 4 take 244 of the 300 pixels, so a
    // centred title would run into them. It has to start at the height of the buttons, which stand
    // on the lower edge.
    const FrameRectF raised = Rect(Child(WORLD_MAP_CHILD_TITLE));
    EXPECT_FLOAT_EQ(raised.y1, Rect(close).y2 - Rect(close).y1);
    // The leave button broadcasts leaving the hall.
    CtlBtnClick(leave);
    ASSERT_EQ(Travels().size(), 1u);
    EXPECT_EQ(Travels()[0].id, WORLD_MAP_EVENT_LEAVE_HALL);
}

// Follows the embedded map from reopening by preference to its key, its button and its own close
// request. The preference has to be set before Open, because it is read there.
TEST_F(GmMapWorld, AMissionSouthOfTheLandShowsItsMapBesideItsPlace) {
    gmmaptest::S().missionId = ISLAND;
    PrefSetFlag(WORLD_MAP_PREF_MISSION_MAP, 1);
    ASSERT_TRUE(Open(1));
    WorldMapScreen& screen = Screen();
    EXPECT_EQ(screen.outsideWorld, 1u);
    const uint32_t button = Child(WORLD_MAP_CHILD_MISSION_MAP);
    ASSERT_TRUE(button);
    EXPECT_FLOAT_EQ(Rect(button).x1, 4);
    EXPECT_FLOAT_EQ(Rect(button).y1, 4);
    EXPECT_GE(Rect(button).x2 - Rect(button).x1, 120);
    // The last choice reopened the embedded map; the arrow makes way for it.
    const uint32_t map = Child(WORLD_MAP_CHILD_EMBEDDED);
    ASSERT_TRUE(map);
    EXPECT_TRUE(FrameHasClass(map, MapWindow));
    EXPECT_TRUE(FrameTestStyles(map, GM_MAP_WINDOW_STYLE_EMBEDDED));
    EXPECT_FALSE(FrameIsShown(Child(WORLD_MAP_CHILD_ARROW)));
    // The popup: 100 x 80 map pixels, 28 right of (400, 1500) (west half) and 28 above it (south
    // half).
    const GmMapRectF popup = WorldMapGetMissionPopupRect(screen);
    // The size is the current map's, 9600 / 96 = 100 by 7680 / 96 = 80, and not the 200 by 100 of
    // this mission's outpost rectangle. In y it runs from 1392 to 1472, 28 short of the anchor at
    // 1500.
    EXPECT_EQ(popup.x0, 428.0f);
    EXPECT_EQ(popup.y0, 1500.0f - 28 - 80);
    EXPECT_EQ(popup.x1, 528.0f);
    // Its centre was off the view: the camera heads there, inside the land.
    Tick(5);
    // The long tick lets the camera arrive. The children are placed by layout, so this step must
    // come before their rectangles are read.
    Step(0);
    const FrameRectF r = Rect(map);
    // The frame's lower left corner belongs to the smallest map x and the largest map y, hence x0
    // with y1.
    const FramePoint at = WorldMapMapToFrame(&screen.camera, {popup.x0, popup.y1});
    EXPECT_NEAR(r.x1, at.x, 0.01f);
    EXPECT_NEAR(r.y1, at.y, 0.01f);
    EXPECT_NEAR(r.x2 - r.x1, 100, 0.01f);
    // The key toggles it off and on; the window's own close request only forgets the choice.
    const FrameKeyMsg key = {WORLD_MAP_KEY_MISSION_MAP, 0, 0};
    IFrameSend(m_screen, FRAME_MSG_KEY_DOWN, &key, nullptr);
    EXPECT_FALSE(Child(WORLD_MAP_CHILD_EMBEDDED));
    EXPECT_TRUE(FrameIsShown(Child(WORLD_MAP_CHILD_ARROW)));
    EXPECT_EQ(PrefGetFlag(WORLD_MAP_PREF_MISSION_MAP), 0u);
    CtlBtnClick(button);
    ASSERT_TRUE(Child(WORLD_MAP_CHILD_EMBEDDED));
    EXPECT_EQ(PrefGetFlag(WORLD_MAP_PREF_MISSION_MAP), 1u);
    // The embedded window asks to close but is still there afterwards. Clearing the preference
    // alone means that the next screen opens without it.
    const FrameNotifyMsg closeRequest = {Child(WORLD_MAP_CHILD_EMBEDDED), WORLD_MAP_CHILD_EMBEDDED,
                                         FRAME_NOTIFY_CLOSE, 0, 0};
    IFrameSend(m_screen, FRAME_MSG_CHILD_NOTIFY, &closeRequest, nullptr);
    EXPECT_TRUE(Child(WORLD_MAP_CHILD_EMBEDDED));
    EXPECT_EQ(PrefGetFlag(WORLD_MAP_PREF_MISSION_MAP), 0u);
}

TEST_F(GmMapWorld, TheTeleportPointIsTheGamePointUnderTheMouse) {
    ASSERT_TRUE(Open(1));
    WorldMapScreen& screen = Screen();
    float world[2];
    // Must fail while the last mouse position is still infinite, or the conversion would give an
    // infinite place in the game.
    EXPECT_FALSE(WorldMapTeleportPoint(&screen, world)) << "the mouse was never seen";
    Mouse(FRAME_MSG_MOUSE_MOVE, 0, 400, 300, 0);
    const GmMapPoint p = WorldMapFrameToMap(&screen.camera, {400, 300});
    ASSERT_TRUE(WorldMapTeleportPoint(&screen, world));
    // Over the outpost rectangle (850, 760, ...) of a map 100 x 80 map pixels from (0, 0).
    EXPECT_FLOAT_EQ(world[0], (p.x - 850) * 96);
    // The view starts at x 554 and ends at y 1260, so p is (954, 960). That gives (954 - 850) * 96
    // = 9984 and 7680 - 200 * 96 = -11520. Game y counts north, so it is taken from the map's
    // height, and the result is not clamped to the map.
    EXPECT_FLOAT_EQ(world[1], 80 * 96 - (p.y - 760) * 96);
}

// The first pass opens the screen with the plain rules. The second changes the state and sends an
// event, which has to add the missing icons without reopening the screen.
TEST_F(GmMapWorld, IconsFollowTheirRules) {
    struct Case {
        const char* name;
        uint32_t mission;
        bool shown;
    } cases[] = {
        {"travel offered", TOWN, true},
        {"a location without travel", SIGHT, true},
        {"flag 0x10000 without ports", HUB, false},
        {"no position", BLANK, false},
        {"another guild's hall", HALL, false},
        {"locked", LOCKED, false},
        {"the current mission", HERE, true},
    };
    ASSERT_TRUE(Open(1));
    for (const Case& c : cases)
        EXPECT_EQ(bool(Icon(c.mission)), c.shown) << c.name;
    // The own hall, the active quest's locked mission and, beside a port, the hub appear on the
    // events that change them.
    gmmaptest::S().hallMission = HALL;
    gmmaptest::S().activeQuestMission = LOCKED;
    // Bit 1 of the mask goes with port entry 1. The port is at TOWN, 50 map pixels west and 50
    // south of HUB, which is near enough for the hub to appear.
    gmmaptest::S().contentMask = 1u << 1;
    gmmaptest::S().ports[1] = TOWN;
    FrameBroadcastMsg(0x10000000 + 217, nullptr, nullptr);
    EXPECT_TRUE(Icon(HALL));
    // The mission is still locked. Being the active quest's mission is reason enough for the icon.
    EXPECT_TRUE(Icon(LOCKED));
    EXPECT_TRUE(Icon(HUB));
    // A travel request for the hub sends nothing and keeps the screen.
    WorldMapRequestTravel(&Screen(), HUB, 0, 0, 0);
    EXPECT_TRUE(Travels().empty());
    // A refused request must not start the closing timer either, or the screen would vanish
    // without any travel.
    EXPECT_FALSE(HasTimer(WORLD_MAP_TIMER_CLOSE));
    // An icon sits centred on its map position.
    WorldMapScreen& screen = Screen();
    const FramePoint at = WorldMapMapToFrame(&screen.camera, {1000, 900});
    const FrameRectF r = Rect(Icon(TOWN));
    EXPECT_NEAR((r.x1 + r.x2) / 2, at.x, 0.01f);
    EXPECT_NEAR((r.y1 + r.y2) / 2, at.y, 0.01f);
}

// The view covers 854 to 1254 by 760 to 1060. Even with the margins of 200 and 100 added on each
// side it ends at 1454 and 1160, well short of FAR, while TOWN at (1000, 900) is inside it.
TEST_F(GmMapWorld, NearOnlyRefreshesKeepIconsAroundTheView) {
    ASSERT_TRUE(Open(1, 400, 300));
    WorldMapScreen& screen = Screen();
    // The view 400 x 300 around (1054, 910) widened by 200 and 100: FAR (1800, 1600) is out.
    WorldMapRefreshIcons(&screen, true);
    EXPECT_TRUE(Icon(TOWN));
    EXPECT_FALSE(Icon(FAR));
    WorldMapRefreshIcons(&screen, false);
    EXPECT_TRUE(Icon(FAR));
    // A near refresh also removes icons and does not merely skip creating them, so after a full
    // refresh it brings the set back to the surroundings.
    WorldMapRefreshIcons(&screen, true);
    EXPECT_FALSE(Icon(FAR)) << "an icon left far behind goes";
}

// TOWN is unlocked, has a position and offers travel, so it would show by the ordinary rules. It
// is moved to world 3 to prove that this world's own rule comes first.
TEST_F(GmMapWorld, InTheHallsWorldOnlyTheOwnHallShows) {
    gmmaptest::State& s = gmmaptest::S();
    for (const uint32_t m : {TOWN, HALL})
        s.At(m)[CONST_MISSION_WORD_WORLD] = 3;
    s.hallMission = HALL;
    ASSERT_TRUE(Open(3));
    EXPECT_TRUE(Icon(HALL));
    EXPECT_FALSE(Icon(TOWN));
}

TEST_F(GmMapWorld, TheDoubleClickTravelsToThePreferredDistrict) {
    ASSERT_TRUE(Open(1));
    int32_t territory = 0;
    uint32_t language = 0;
    // Asked for TOWN and not for FORWARD: the district has to suit the mission that the travel
    // ends in.
    UiGetPreferredDistrict(TOWN, &territory, &language);
    NotifyFromIcon(SIGHT, GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK);
    EXPECT_TRUE(Travels().empty()) << "a location without travel";
    NotifyFromIcon(FORWARD, GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK);
    ASSERT_EQ(Travels().size(), 1u);
    EXPECT_EQ(Travels()[0].id, WORLD_MAP_EVENT_TRAVEL);
    EXPECT_EQ(Words(Travels()[0]), (std::vector<uint32_t>{TOWN, uint32_t(territory), language, 0}))
        << "the successor, the preferred territory and language, any district";
    // Half a second later the screen clicks its own close button.
    ASSERT_TRUE(HasTimer(WORLD_MAP_TIMER_CLOSE));
    IFrameTimersAdvance(0.45f);
    // At 0.45 seconds the parent has heard nothing. The next 0.1 seconds pass the half second, and
    // exactly one close notification must have arrived.
    EXPECT_TRUE(m_notes.empty());
    IFrameTimersAdvance(0.1f);
    EXPECT_EQ(m_notes, std::vector<uint32_t>{WORLD_MAP_NOTIFY_CLOSE});
}

TEST_F(GmMapWorld, ThePanelsTravelSendsTheChosenDistrictInTheSendersOrder) {
    ASSERT_TRUE(Open(1));
    NotifyFromIcon(SIGHT, GM_MAP_LOCATION_NOTIFY_CLICK);
    EXPECT_FALSE(Child(WORLD_MAP_CHILD_PANEL)) << "no panel without travel";
    NotifyFromIcon(TOWN, GM_MAP_LOCATION_NOTIFY_CLICK);
    const uint32_t panel = Child(WORLD_MAP_CHILD_PANEL);
    ASSERT_TRUE(panel);
    Step(0);
    // The anchor (1000, 900) lies left of the middle and above it: right of and below it.
    WorldMapScreen& screen = Screen();
    // With the view starting at x 554 and ending at y 1260 the anchor is at (446, 360). The
    // panel's left edge then belongs at 474 and its upper edge at 332. The two assertions below
    // guard the case, since a moved anchor would put the panel on another side.
    const FramePoint a = WorldMapMapToFrame(&screen.camera, {1000, 900});
    ASSERT_LT(a.x, 500.0f);
    ASSERT_GT(a.y, 350.0f);
    const FrameRectF r = Rect(panel);
    EXPECT_NEAR(r.x1, a.x + 28, 0.01f);
    EXPECT_NEAR(r.y2, a.y - 28, 0.01f);
    // Territory, language and district have three different values, so two fields swapped on the
    // way to the event would show.
    const UiDistrict chosen = {TOWN, 3, 5, 2};
    FrameNotify(FrameGetChild(panel, GM_MAP_INFO_DISTRICT), UI_DISTRICT_NOTIFY_CHOSEN,
                reinterpret_cast<uintptr_t>(&chosen), 0);
    CtlBtnClick(FrameGetChild(panel, GM_MAP_INFO_BTN_TRAVEL));
    ASSERT_EQ(Travels().size(), 1u);
    EXPECT_EQ(Words(Travels()[0]), (std::vector<uint32_t>{TOWN, 3, 5, 2}))
        << "mission, territory, language, district";
    EXPECT_FALSE(Child(WORLD_MAP_CHILD_PANEL)) << "the panel goes";
    EXPECT_TRUE(HasTimer(WORLD_MAP_TIMER_CLOSE));
}

// The own hall goes out as the guild's key and not as a mission with a district, so the message id
// and the full key are both compared.
TEST_F(GmMapWorld, TheOwnHallTravelsByTheGuildsKey) {
    gmmaptest::S().hallMission = HALL;
    ASSERT_TRUE(Open(1));
    NotifyFromIcon(HALL, GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK);
    ASSERT_EQ(Travels().size(), 1u);
    EXPECT_EQ(Travels()[0].id, WORLD_MAP_EVENT_TRAVEL_HALL);
    const uint8_t* key = GuildCliGetOwnGuildKey();
    EXPECT_EQ(Travels()[0].bytes, std::vector<uint8_t>(key, key + GUILD_KEY_BYTES));
}

TEST_F(GmMapWorld, ADestinationDialogTravelsWhereItSays) {
    ASSERT_TRUE(Open(1));
    const uint32_t dialog = MakeAt(m_screen, 0, 0, 10, 10, 0, WORLD_MAP_CHILD_DIALOG);
    // Stands in for the dialog's window procedure. It answers the destination query by filling the
    // four words and returning 1, and gives ~0u to other messages.
    frtest::T().hooks[dialog] = [](const FrameMsgHdr* hdr, const void*, void* out) -> uint32_t {
        if (hdr->msgId != WORLD_MAP_DIALOG_MSG_DEST)
            return ~0u;
        const uint32_t words[4] = {TOWN, 1, 4, 7};
        std::memcpy(out, words, sizeof(words));
        return 1;
    };
    // The notification itself names no destination. The screen has to ask the dialog for it, and
    // then sends the answer unchanged instead of the player's preferred district.
    FrameNotify(dialog, WORLD_MAP_DIALOG_NOTIFY_GO, 0, 0);
    ASSERT_EQ(Travels().size(), 1u);
    EXPECT_EQ(Words(Travels()[0]), (std::vector<uint32_t>{TOWN, 1, 4, 7}));
}

// Entry 1 of the view holds the marker and entry 0 the point the arrow aims at, with infinity
// meaning that there is none. A quest in the current mission needs the marker alone.
TEST_F(GmMapWorld, TheQuestMarkerOfAnotherMissionPointsTheArrowAtIt) {
    ASSERT_TRUE(Open(1));
    WorldMapScreen& screen = Screen();
    // 10 and 20 map pixels into the outpost rectangle (850, 760, ...).
    const float here[2] = {96 * 10, 80 * 96 - 96 * 20};
    WorldMapSetQuestMarker(&screen, 7, HERE, here);
    EXPECT_EQ(screen.mapView->questId, 7);
    EXPECT_TRUE(std::isinf(screen.mapView->questEntries[0].x)) << "no arrow for this mission";
    // 96 * 10 game units are 10 map pixels, so x is 850 + 10. The y was given as 20 map pixels
    // below the northern edge, so it becomes 760 + 20.
    EXPECT_EQ(screen.mapView->questEntries[1].x, 860.0f);
    EXPECT_EQ(screen.mapView->questEntries[1].y, 780.0f);
    // Another mission's quest: the marker on that mission, the arrow toward the quest's point.
    CharCliQuestEvent event = {9, {96 * 10, 80 * 96 - 96 * 20, 0, 0}, TOWN, 0};
    FrameBroadcastMsg(0x10000000 + 329, &event, nullptr);
    EXPECT_EQ(screen.mapView->questId, 9);
    const GmMapPoint town = GmMapGetQuestMarkerPos(screen.missionRect, TOWN);
    EXPECT_EQ(screen.mapView->questEntries[1].x, town.x);
    EXPECT_EQ(screen.mapView->questEntries[1].y, town.y);
    // The same game point as before gives the same map x. It is converted through the current
    // mission's rectangle even though the quest belongs to TOWN.
    EXPECT_EQ(screen.mapView->questEntries[0].x, 860.0f);
    // A deselection clears the marker.
    FrameBroadcastMsg(0x10000000 + 331, nullptr, nullptr);
    EXPECT_EQ(screen.mapView->questId, -1);
    // Selects the quest again so that the removal has a marker to clear. The removed id is the one
    // shown, 9.
    FrameBroadcastMsg(0x10000000 + 329, &event, nullptr);
    const uint32_t removed = 9;
    FrameBroadcastMsg(0x10000000 + 333, &removed, nullptr);
    EXPECT_EQ(screen.mapView->questId, -1);
}

} // namespace worldmaptest
