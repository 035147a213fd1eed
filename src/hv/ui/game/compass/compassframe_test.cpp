/*
 * Drives the compass inside a game view and checks what comes out: its pieces, markers, strokes,
 * pings, flags, quest arrow, agent dots and minimap texels. The fixture picks an outpost mission,
 * enters it, finds or makes the compass frame, and gives the tests the Compass behind that frame
 * so they can read its parts directly. Input goes in as frame messages, mouse records, broadcast
 * events or client calls; results are read from the parts' state and from the words sent to the
 * server. Time moves when a test advances it, so delays and lifetimes are reached by stepping.
 * Heroes, exploration data and camera services are set up before the view is entered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/agent/agapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdynaset.h"
#include "engine/map/mapapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avflag.h"
#include "hv/agentview/avtrigger.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constmission.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/game/compass/compass.h"
#include "hv/ui/game/compass/compassaicontrol.h"
#include "hv/ui/game/compass/compasscanvas.h"
#include "hv/ui/game/compass/compassmap.h"
#include "hv/ui/game/compass/compassmarker.h"
#include "hv/ui/game/compass/compassquesteffect.h"
#include "hv/ui/game/compass/compasstarget.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace {

// The same code finds the compass the game view made and names the one the fixture creates for an
// observer.
constexpr uint32_t COMPASS_CODE = 13;
constexpr uint32_t ON_COMPASS = COMPASS_MARKER_ON_COMPASS;
constexpr uint32_t ALWAYS = COMPASS_MARKER_ALWAYS_SHOWN;

// An outpost placed in its world, with no whole-map image: exploration decides what the
// compass shows.
uint32_t ExploredMission() {
    return gmtestkit::MissionWhere([](const uint32_t* w) {
        // Two conditions make a mission usable: the image word is zero, and the rectangle's right
        // edge lies beyond its left edge, so an empty rectangle is passed over.
        return w[CONST_MISSION_WORD_IMAGE_FILE] == 0 &&
               w[CONST_MISSION_WORD_OUTPOST_RECT + 2] > w[CONST_MISSION_WORD_OUTPOST_RECT];
    });
}

// Shared fixture. A test calls one of the Enter methods first; until then m_frame is 0 and
// m_compass is null. Those methods use fatal assertions, which leave just the function they stand
// in, so each call is wrapped in ASSERT_NO_FATAL_FAILURE to stop the test as well.
class CompassFrameTest : public gmtestkit::GmViewTest {
protected:
    void TearDown() override {
        for (uint32_t flag = 0; flag < AV_FLAGS; ++flag)
            AvFlagClear(flag); // the world flags the test's flag events placed
        // The ghost state and the installed services outlive a single test, so they are reset
        // here; a camera left installed would turn the compass of the next test. The base class
        // goes last, after everything that was set up on top of it.
        GhostShutdown();
        CompassServicesInstall(nullptr);
        GmViewTest::TearDown();
    }
    // The character's active heroes, agents 101, 102, ... (before the compass's first paint).
    static void Heroes(uint32_t count) {
        // Counting starts at 1 because flag 0 is the party's: flag n belongs to hero n, whose
        // agent is 100 + n. With two heroes, flag 2 is therefore sent for agent 102.
        for (uint32_t n = 1; n <= count; ++n) {
            CharCliHeroDataDesc desc = {};
            desc.hero = n;
            desc.name = u"Hero";
            CharCliHeroDataAdd(desc);
            CharCliHeroActivate(n, 100 + n, 0, 0);
        }
    }
    void EnterOutpost() { Place(MISSION_MAP_OUTPOST); }
    void EnterObserver() {
        // Set before Place, which passes it to Enter and also uses it to decide whether a missing
        // compass may be created.
        m_observer = true;
        Place(MISSION_MAP_GAME);
    }
    void EnterGame() { Place(MISSION_MAP_GAME); }
    // The flag number travels as the pointer value itself, not as an address, so flag 0 arrives as
    // a null pointer and still means the party's flag. COMPASS_FLAG_NONE sent this way cancels.
    void Key(uint32_t flag) {
        FrameSendMsg(m_frame, COMPASS_MSG_FLAG_KEY, reinterpret_cast<void*>(uintptr_t(flag)),
                     nullptr);
    }
    // Flag 0 is a real flag, so "nothing armed" reads as COMPASS_FLAG_NONE and tests compare with
    // that, not with zero.
    uint32_t Armed() {
        uint32_t armed = 0;
        FrameSendMsg(m_frame, COMPASS_MSG_GET_ARMED, nullptr, &armed);
        return armed;
    }
    // Enters a mission on the given kind of map and leaves m_frame and m_compass ready. The order
    // matters: the archive is opened before the mission tables are searched, the frame is sized
    // and shown before time advances, and the Compass is read after that first paint has built its
    // pieces. Calling it again replaces both handles.
    void Place(uint32_t map) {
        ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
        // The search answers MISSIONS or more when nothing matches, which the next assertion
        // catches before the number is used as an index.
        m_mission = ExploredMission();
        ASSERT_LT(m_mission, MISSIONS) << "the demo tables place an outpost in its world";
        ASSERT_TRUE(Enter({m_observer, map, m_mission}));
        m_frame = Child(COMPASS_CODE);
        // An observer's view has no compass of its own: the test makes one.
        if (!m_frame && m_observer)
            m_frame = FrameCreate(m_view, 0, COMPASS_CODE, GmCompassProc, 0, u"Compass");
        ASSERT_TRUE(m_frame);
        // The window preferences would place and show it; the test does.
        FrameSetRect(m_frame, {10, 10}, {200, 220});
        FrameShow(m_frame, 1);
        // Runs the first paint, which makes the markers, map, canvas and target that the tests
        // reach through m_compass.
        Advance();
        m_compass = CompassFromFrame(m_frame);
        ASSERT_TRUE(m_compass);
        ASSERT_TRUE(m_compass->markers) << "the first paint made the pieces";
    }
    // The explored-area grid: 32 x 2 blocks, none explored.
    static void Unexplored() {
        // One bit stands for one block, so 32 x 2 blocks fit in two 32-bit words, and two zero
        // words mean nothing is explored. Call this before entering the view.
        CharCliAccumMapInit(32, 2, 8);
        const uint32_t words[2] = {0, 0};
        CharCliAccumMapData(2, words);
    }
    // World position of a point in explored-area block (bx, by) of the empty test map.
    CompassVec InBlock(uint32_t bx, uint32_t by) const {
        // The mission row gives the outpost's corner in world-map cells, and the map rectangle
        // gives the same corner in world units. A block is 32 cells of 96 units, and adding 16
        // aims at its middle.
        const uint32_t* row = ConstMissionGetClientData(m_mission)->words;
        const float ex = float(row[CONST_MISSION_WORD_OUTPOST_RECT]);
        const float ey = float(row[CONST_MISSION_WORD_OUTPOST_RECT + 1]);
        float map[4];
        MapGetRect(map);
        // Rows count downwards while world y grows upwards, so y is taken from the top edge. For
        // block (3, 1) and an outpost corner at cell (100, 40), the middle is cell (112, 48): 12 *
        // 96 = 1152 units right of the left edge and 8 * 96 = 768 below the top.
        return {map[0] + (float(bx) * 32 + 16 - ex) * 96, map[3] - (float(by) * 32 + 16 - ey) * 96};
    }
    // A client point as the mouse and drag records carry it: in the frame's own units.
    static FramePoint View(CompassVec client) { return {client.x, client.y}; }
    // The pointer moved to a client point, pressed and released, as the frame system delivers
    // them from the screen (fractions of the 1024 x 768 screen, y up).
    void ScreenClick(CompassVec client) {
        const FrameRectF at = FrameGetScreenRect(m_frame);
        // The frame's screen corner is added before dividing, which turns a client point into a
        // screen fraction: with the frame's left edge at 10, client x 502 gives 512 / 1024 = 0.5.
        const float x = (at.x1 + client.x) / 1024, y = (at.y1 + client.y) / 768;
        // The move comes first so that the pointer is already over the target when the button goes
        // down.
        IFrameMouseMove(x, y, 0, 0);
        IFrameMouseDown({0, 0, x, y, 0, 1, 0}, x, y);
        IFrameMouseUp({0, 0, x, y, 0, 0, 0}, x, y);
    }
    // Sends a mouse record straight to the compass frame, skipping the screen routing that
    // ScreenClick goes through. Tests use it when they care about the compass's answer and not
    // about which frame the system picks.
    void Mouse(uint32_t msg, CompassVec client) {
        const FramePoint v = View(client);
        FrameMouseMsg mouse = {0, 0, v.x, v.y, 1, 1, 0};
        IFrameSend(m_frame, msg, &mouse, nullptr);
    }
    // Middle of the compass square in client units, the point from which tests step off to reach
    // other places on the disc.
    CompassVec Middle() const {
        const CompassRect& r = m_compass->rect;
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    static void AddMarker(uint32_t id, CompassVec at, uint32_t flags, const char16_t* name = u"") {
        CharCliMarkerAdd(id, {at.x, at.y, 0, 0}, 0, flags, 0, name);
    }

    bool m_observer = false;
    // MISSIONS stands for no mission chosen yet, since it is one past the last valid index.
    uint32_t m_mission = MISSIONS;
    uint32_t m_frame = 0;
    // Belongs to the frame, not to the fixture, so it is stale once the frame or its view is
    // destroyed and must be fetched again through Place.
    Compass* m_compass = nullptr;
};

TEST_F(CompassFrameTest, PaintMakesThePiecesInTheUpperSquare) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    FramePoint pos = {}, size = {};
    FrameGetRect(m_frame, &pos, &size, nullptr, nullptr);
    ASSERT_GT(size.x, 0);
    const CompassLayout layout = CompassLayoutFor(m_compass->width, m_compass->height);
    // The square sits at the top of the frame: y grows upwards, so its upper edge equals the
    // frame's height and its lower edge comes from the layout.
    EXPECT_EQ(m_compass->rect.y1, m_compass->height);
    EXPECT_EQ(m_compass->rect.y0, layout.disc.y0);
    EXPECT_TRUE(m_compass->bezel && m_compass->map && m_compass->target);
    ASSERT_TRUE(m_compass->map->Window());
    EXPECT_EQ(m_compass->map->Window()->Counter(), 1u) << "the first update loaded the window";
    Advance();
    // The counter goes up with each load of the map window. The centre has not moved since the
    // first update, so a second frame must leave it at 1.
    EXPECT_EQ(m_compass->map->Window()->Counter(), 1u) << "no texture work while in range";
}

TEST_F(CompassFrameTest, ThePingAndTheQuestBurstSoundFromTheDemoArchive) {
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    // Looks the two sounds up by archive id, without a compass frame; a missing or empty entry
    // fails here with its error number.
    for (uint32_t id : {63533u, 122702u}) {
        unsigned error = 0;
        HFile file = FileOpenId(id, FILE_OPEN_READ, &error);
        ASSERT_TRUE(file) << "sound " << id << ": error " << error;
        uint32_t bytes = 0;
        const uint8_t* data = FileLock(file, &bytes);
        ASSERT_TRUE(data && bytes >= 4) << "sound " << id;
        // An MPEG audio frame begins with eleven set bits: a full 0xFF byte, then the top three
        // bits of the next. A second byte of 0xFB passes, because 0xFB & 0xE0 is 0xE0.
        EXPECT_TRUE(data[0] == 0xFF && (data[1] & 0xE0) == 0xE0)
            << "sound " << id << ": an MP3 frame";
        // The lock is given back before the handle is closed, because the data belongs to the open
        // file.
        FileUnlock(file, data);
        HandleClose(file);
    }
}

TEST_F(CompassFrameTest, MarkersShowOnceTheirBlockIsExplored) {
    // The grid has to exist before markers are judged. With no grid at all every compass marker
    // shows, as the next test checks, and the hidden case could not be seen.
    Unexplored();
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    AddMarker(5, InBlock(3, 1), ON_COMPASS);
    AddMarker(6, InBlock(4, 0), ON_COMPASS | ALWAYS);
    AddMarker(7, InBlock(3, 1), 0);          // not for the compass
    AddMarker(8, {-1e7f, 1e7f}, ON_COMPASS); // off the grid: unexplored
    // A reference, not a copy, so the checks after the block is marked read the updated entries.
    const auto& entries = m_compass->markers->Entries();
    ASSERT_TRUE(entries.count(5) && entries.count(6));
    EXPECT_FALSE(entries.at(5).visible) << "its block is not explored yet";
    EXPECT_TRUE(entries.at(5).hasSlot) << "it has its atlas cell already";
    EXPECT_TRUE(entries.at(6).visible) << "flag 0 shows it regardless";
    // Holds in both permitted cases: there is no entry for the marker, or there is one without an
    // atlas cell.
    EXPECT_FALSE(entries.count(7) && entries.at(7).hasSlot);
    EXPECT_FALSE(entries.at(8).visible);
    CharCliMapBitsMark(3, 1); // broadcasts the explored-area event
    EXPECT_TRUE(entries.at(5).visible);
    EXPECT_FALSE(entries.at(8).visible);
}

TEST_F(CompassFrameTest, WithoutExplorationDataEveryCompassMarkerShows) {
    // No grid is set up here, so the same marker in the same block as in the test above is visible
    // at once.
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    AddMarker(5, InBlock(3, 1), ON_COMPASS);
    EXPECT_TRUE(m_compass->markers->Entries().at(5).visible);
}

TEST_F(CompassFrameTest, MarkersAreKeyedByIdAndTheSeventeenthStartsAPage) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    // A large server id holds one entry, not an array up to it.
    AddMarker(60000, InBlock(1, 1), ON_COMPASS);
    EXPECT_EQ(m_compass->markers->Entries().size(), 1u);
    EXPECT_EQ(m_compass->markers->PageCount(), 1u);
    // Marker 60000 already holds slot 0, so ids 1 to 16 take slots 1 to 16. With 16 slots to a
    // page, slot 15 is the last on page 0 and slot 16 the first on page 1.
    for (uint32_t id = 1; id <= 16; ++id)
        AddMarker(id, InBlock(1, 1), ON_COMPASS);
    EXPECT_EQ(m_compass->markers->Entries().at(16).slot, 16u);
    EXPECT_EQ(m_compass->markers->PageCount(), 2u) << "atlas slot 16 starts a second page";
    Advance();
    // Four vertices a marker: 16 markers fill the first page with 64, and the seventeenth leaves 4
    // on the second. The Advance before this is what builds them.
    EXPECT_EQ(m_compass->markers->PageVertices(0).size(), 64u);
    EXPECT_EQ(m_compass->markers->PageVertices(1).size(), 4u);
}

TEST_F(CompassFrameTest, PickAndNearestHaveTheirRadiiAndTies) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    const CompassVec centre = {m_compass->centre.current[0], m_compass->centre.current[1]};
    // Placed 1000 units off the centre but well on the disc, so the marker's disc point and its
    // world point differ and the two lookups can be told apart.
    AddMarker(3, {centre.x + 1000, centre.y}, ON_COMPASS);
    AddMarker(4, {centre.x + 1000, centre.y}, ON_COMPASS); // the same place
    Advance();
    // Pick works in disc points, so it is asked with the place the marker was drawn at. Nearest,
    // further down, takes world points.
    const CompassVec at = m_compass->markers->Entries().at(3).at;
    CompassVec found = {};
    EXPECT_EQ(m_compass->markers->Pick(at, &found), 3u) << "ties keep the earlier marker";
    const float height = m_compass->rect.y1 - m_compass->rect.y0;
    // The pick limit is a squared distance measured in compass heights, hence the square root to
    // get a length. One percent inside that length still finds the marker; one percent outside
    // gives 0, the answer for no marker.
    const float edge = height * std::sqrt(COMPASS_MARKER_PICK);
    EXPECT_EQ(m_compass->markers->Pick({at.x + edge * 0.99f, at.y}, nullptr), 3u);
    EXPECT_EQ(m_compass->markers->Pick({at.x + edge * 1.01f, at.y}, nullptr), 0u);
    EXPECT_EQ(m_compass->markers->Nearest({centre.x + 1000, centre.y}, centre), 4u)
        << "ties take the later marker";
    // A world point 600 units from both markers is already too far for Nearest, which then answers
    // 0 and does not fall back to the closest one.
    EXPECT_EQ(m_compass->markers->Nearest({centre.x + 1000, centre.y + 600}, centre), 0u);
}

TEST_F(CompassFrameTest, DraggingOverANamedMarkerShowsItsTip) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    const CompassVec centre = {m_compass->centre.current[0], m_compass->centre.current[1]};
    AddMarker(3, {centre.x, centre.y + 2000}, ON_COMPASS, u"Old Mill");
    Advance();
    const CompassVec at = m_compass->markers->Entries().at(3).at;
    uint32_t accepted = 0;
    const FramePoint v = View(at);
    // The fifth field carries the address of the answer, and the frame writes 1 there to say it
    // would take the drop.
    FrameDragMsg drag = {v.x, v.y, 0, nullptr, reinterpret_cast<uintptr_t>(&accepted), 0, 0};
    IFrameSend(m_frame, FRAME_MSG_DRAG_QUERY, &drag, nullptr);
    EXPECT_EQ(accepted, 1u);
    EXPECT_EQ(m_compass->hoveredMarker, 3u);
    EXPECT_TRUE(FrameHasTooltip(m_frame));
    // The highlight lives in the vertices, which are rebuilt by the next frame, so time has to
    // move before the colour is read.
    Advance();
    // The colour's top byte is its alpha, so 0xFF808080 >> 24 gives 255, full strength.
    EXPECT_EQ(m_compass->markers->PageVertices(0)[0].color >> 24, 255u) << "highlighted";
    IFrameSend(m_frame, FRAME_MSG_DROP_HOVER, nullptr, nullptr);
    EXPECT_EQ(m_compass->hoveredMarker, 0u);
    EXPECT_FALSE(FrameHasTooltip(m_frame));
}

// The frame system hands the compass its press and its drop in the frame's own units: the
// armed flag goes to the disc point under the pointer, and an unarmed click pings there.
TEST_F(CompassFrameTest, AClickThroughTheFrameSystemActsWhereItLands) {
    Heroes(1);
    ASSERT_NO_FATAL_FAILURE(EnterGame());
    const CompassVec centre = {m_compass->centre.current[0], m_compass->centre.current[1]};
    // Off the middle by different amounts on each axis, so a swapped axis, a flipped sign or a
    // missing frame offset would land somewhere else.
    const CompassVec at = {Middle().x - 40, Middle().y + 25};
    const CompassVec w = CompassDiscToWorld(centre, CompassGetUp(m_compass->view),
                                            CompassNormalise(m_compass->rect, at));
    Key(0);
    // A hot key waits 0.2 s for a second press before it arms, and 300 ms is safely past that.
    Advance(300);
    ASSERT_EQ(Armed(), 0u);
    ScreenClick(at);
    Advance();
    // Message 25 carries the party's flag, with x and y as raw float bits in its first two words.
    // Hero flags go out as message 24.
    auto sent = SentCharWords(25);
    ASSERT_EQ(sent.size(), 1u) << "the drop placed the party's flag";
    // The point has passed through screen fractions, so it is allowed 30 world units. The test
    // that sends the drop directly to the frame allows 0.5.
    EXPECT_NEAR(std::bit_cast<float>(sent[0][0]), w.x, 30.0f);
    EXPECT_NEAR(std::bit_cast<float>(sent[0][1]), w.y, 30.0f);
    EXPECT_EQ(Armed(), COMPASS_FLAG_NONE);

    // The drop above disarmed the flag, so the same click at the same point now takes the other
    // path and becomes a ping.
    ScreenClick(at);
    Advance(300);
    const auto stroke = SentCharWords(41);
    ASSERT_EQ(stroke.size(), 1u) << "a click sends its one knot";
    ASSERT_GE(stroke[0].size(), 3u);
    // Word 1 of a stroke message is its knot count, and the knots follow from word 2 on, one word
    // each.
    EXPECT_EQ(stroke[0][1], 1u);
    const uint32_t knot = stroke[0][2];
    // A knot packs two signed 16-bit cell numbers, x in the low half and y in the high half. The
    // cast to int16_t brings back the sign: 0xFFFE0003 is x cell 3 and y cell -2. Rounding to
    // whole cells is why one cell of difference is allowed.
    EXPECT_NEAR(float(int16_t(knot & 0xFFFF)) * COMPASS_CELL, w.x, COMPASS_CELL);
    EXPECT_NEAR(float(int16_t(knot >> 16)) * COMPASS_CELL, w.y, COMPASS_CELL);
}

TEST(CompassTip, PlacementByQuadrant) {
    const FramePoint root = {1000, 800};
    // With y growing upwards, {100, 700} in a 1000 x 800 root is the upper left. Each offset lies
    // 12 units from the {50, 50} passed in, towards the middle of the root: upper left gives 50 +
    // 12 = 62 across and 50 - 12 = 38 up.
    const struct {
        FramePoint middle;
        uint32_t placement;
        FramePoint offset;
    } CASES[] = {
        {{100, 700}, 10, {62, 38}}, // upper left: below the point, to the right
        {{900, 700}, 12, {38, 38}}, // upper right
        {{100, 100}, 3, {62, 62}},  // lower left: above the point
        {{900, 100}, 5, {38, 62}},
    };
    for (const auto& c : CASES) {
        FramePoint offset = {};
        EXPECT_EQ(CompassMarkerTipPlacement(c.middle, root, {50, 50}, &offset), c.placement);
        EXPECT_EQ(offset.x, c.offset.x);
        EXPECT_EQ(offset.y, c.offset.y);
    }
}

TEST_F(CompassFrameTest, QuestEventsSetTheArrowWithABurstAndClearIt) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    // Quest 9 with its marker at (500, 700). The id matters below, where a removal clears the
    // arrow just when the ids match.
    CharCliQuestEvent quest = {9, {500, 700, 0, 0}, 0, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_QUEST_ACTIVE, &quest, nullptr);
    EXPECT_TRUE(m_compass->target->QuestShown());
    EXPECT_EQ(m_compass->target->QuestId(), 9u);
    // The burst is the compass frame's child with code 0, so a lookup that answers 0 means that no
    // burst is running.
    const uint32_t burst = FrameGetChild(m_frame, 0);
    ASSERT_TRUE(burst);
    EXPECT_EQ(CompassQuestEffectGetBaseSize(burst), 65.0f);
    Advance();
    Advance(); // the render step places the burst, the next placement pass applies it
    FramePoint pos = {}, size = {};
    FrameGetRect(burst, &pos, &size, nullptr, nullptr);
    EXPECT_NEAR(size.x, 65, 0.01f);
    const CompassQuestLook& look = m_compass->target->QuestLook();
    // The frame's position is its corner, so half the burst's size of 65 is added to compare its
    // centre with the place of the quest arrow.
    EXPECT_NEAR(pos.x + 32.5f, look.at.x, 0.5f) << "the burst is centred on the quest";
    // Another quest's removal leaves it; its own removal clears arrow and burst.
    uint32_t other = 4;
    // The removal event carries a pointer to the quest id. Quest 4 is not the one shown, so both
    // the arrow and its id stay.
    FrameBroadcastMsg(UI_MSG_CHAR_QUEST_REMOVED, &other, nullptr);
    EXPECT_TRUE(m_compass->target->QuestShown());
    uint32_t own = 9;
    FrameBroadcastMsg(UI_MSG_CHAR_QUEST_REMOVED, &own, nullptr);
    EXPECT_FALSE(m_compass->target->QuestShown());
    EXPECT_FALSE(FrameGetChild(m_frame, 0));
    // A marker-less quest event clears; the deselection clears too.
    FrameBroadcastMsg(UI_MSG_CHAR_QUEST_ACTIVE, &quest, nullptr);
    FrameBroadcastMsg(UI_MSG_CHAR_QUEST_DESELECTED, nullptr, nullptr);
    EXPECT_FALSE(m_compass->target->QuestShown());
    // The arrow is already clear here, so this shows that a marker event without a place does not
    // bring it back.
    quest.marker = CharCliQuestNoMarker();
    FrameBroadcastMsg(UI_MSG_CHAR_QUEST_MARKER, &quest, nullptr);
    EXPECT_FALSE(m_compass->target->QuestShown());
}

TEST_F(CompassFrameTest, TheBurstEndsAfterOneSecondOfRenderTime) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    CharCliQuestEvent quest = {9, {500, 700, 0, 0}, 0, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_QUEST_ACTIVE, &quest, nullptr);
    ASSERT_TRUE(FrameGetChild(m_frame, 0));
    Advance();
    EXPECT_TRUE(FrameGetChild(m_frame, 0)) << "a frame in";
    // At most 200 steps of 50 ms, so a burst that did not end would fail the check below and not
    // hang the test.
    for (int i = 0; i < 200 && FrameGetChild(m_frame, 0); ++i)
        Advance(50);
    EXPECT_FALSE(FrameGetChild(m_frame, 0)) << "the burst lives one second of render time";
    EXPECT_TRUE(m_compass->target->QuestShown()) << "the arrow stays";
}

TEST_F(CompassFrameTest, HitTestIsTheDiscAndNothingOutside) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    const CompassRect& r = m_compass->rect;
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    // The middle is a hit. The other two points lie inside the compass square, one near its corner
    // and one near the middle of its lower edge, and must miss because the disc does not fill the
    // square.
    const struct {
        float x, y;
        uint32_t hit;
    } CASES[] = {{cx, cy, 1}, {r.x0 + 1, r.y0 + 1, 0}, {cx, r.y0 + 1, 0}};
    for (const auto& c : CASES) {
        // Starts at 1 so that the misses count as proven only when the frame itself writes 0.
        uint32_t result = 1;
        FrameHitTestMsg hit = {c.x, c.y, 0, 0, &result};
        IFrameSend(m_frame, FRAME_MSG_HIT_CLIENT, &hit, nullptr);
        EXPECT_EQ(result, c.hit) << c.x << "," << c.y;
    }
}

TEST_F(CompassFrameTest, ADragDrawsAStrokeWhoseKnotsGoOutEvery250Ms) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    const CompassCanvas& canvas = *m_compass->canvas;
    const CompassVec m = Middle();
    Mouse(FRAME_MSG_MOUSE_DOWN, m);
    ASSERT_TRUE(canvas.StrokeInProgress());
    // 10 ms after the press is inside the 25 ms between knots, so the move that follows shifts the
    // newest point and adds no knot.
    TimeSimAdvance(10);
    Mouse(FRAME_MSG_MOUSE_MOVE, {m.x + 5, m.y}); // within 25 ms: the last point moves
    EXPECT_TRUE(canvas.PendingKnots().empty());
    // Each move comes 30 ms after the last, past the 25 ms limit, and adds a knot. Four moves and
    // the point of the press make 5, and the release adds the sixth.
    for (int step = 1; step <= 4; ++step) {
        TimeSimAdvance(30);
        Mouse(FRAME_MSG_MOUSE_MOVE, {m.x + 10.0f * float(step), m.y});
    }
    EXPECT_EQ(canvas.PendingKnots().size(), 5u) << "the first point, then a knot each 25 ms";
    Mouse(FRAME_MSG_MOUSE_UP, {m.x + 40, m.y + 10});
    EXPECT_FALSE(canvas.StrokeInProgress());
    EXPECT_EQ(canvas.PendingKnots().size(), 6u);
    // No new stroke while knots wait.
    Mouse(FRAME_MSG_MOUSE_DOWN, m);
    EXPECT_FALSE(canvas.StrokeInProgress());
    // 20 steps of 20 ms make 400 ms, longer than the 250 ms between sendings. The bound keeps the
    // loop finite if the knots were not sent.
    for (int i = 0; i < 20 && !canvas.PendingKnots().empty(); ++i)
        Advance(20);
    const auto sent = SentCharWords(41);
    // All six knots travel in a single message, although they were drawn over more than 100 ms.
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_GE(sent[0].size(), 2u);
    EXPECT_EQ(sent[0][1], 6u) << "the knot count";
    EXPECT_TRUE(canvas.Pings().empty()) << "a drawn stroke pings nothing";
    Advance();
    // A ribbon of n knots has 4n - 3 cross-sections of two vertices each, so 10 vertices are what
    // the shortest stroke of two knots would give.
    EXPECT_GE(canvas.RibbonVertices().size(), 2u * (4 * 2 - 3)) << "the stroke is drawn";
}

// Between frames whose strokes and places stay the ribbon is only recoloured; a moved centre,
// a new knot or a knot gone builds it again. Two canvases fed alike, one kept at another
// centre first, hold the same vertices once both are at the same centre.
TEST_F(CompassFrameTest, AKeptRibbonIsBuiltAgainWhenItsPlacesChange) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    const CompassRect rect = m_compass->rect;
    // Two separate canvases over the same rectangle get the same strokes and the same clock, so a
    // difference in their vertices can come just from the centre they were given.
    CompassCanvas moved(m_frame, rect, nullptr), still(m_frame, rect, nullptr);
    const int32_t first[10] = {0, 0, 2, 0, 4, 0, 6, 2, 8, 4}, later[4] = {9, 6, 9, 8};
    for (CompassCanvas* c : {&moved, &still}) {
        // The arguments are sender, stroke number, knot count and the knots as pairs of cells. Ten
        // numbers make five knots.
        c->Received(77, 3, 5, first);
        c->Received(78, 1, 2, later);
    }
    const CompassVec up = {0.6f, 0.8f}, here = {100, 50}, there = {-300, 400};
    // Moves time on, updates both canvases and compares them. "still" stays at one centre
    // throughout while "moved" goes where the caller says, so a ribbon wrongly kept after a move
    // shows up as a mismatch. Returns the vertex count so that the caller can see the ribbon grow.
    const auto step = [&](uint32_t ms, CompassVec movedAt, const char* what) {
        TimeSimAdvance(ms);
        moved.Update(movedAt, up);
        still.Update(there, up);
        const auto sameBytes = [](const void* x, const void* y, size_t n) {
            // An empty vector may hand out a null pointer, which memcmp must not be given, so zero
            // length counts as equal without calling it.
            return n == 0 || std::memcmp(x, y, n) == 0;
        };
        const std::vector<CompassVertex>&a = moved.RibbonVertices(), &b = still.RibbonVertices();
        // The sizes are compared first because memcmp reads the length of a from both vectors.
        const bool same =
            a.size() == b.size() && sameBytes(a.data(), b.data(), a.size() * sizeof(CompassVertex));
        // The check runs both ways: equal centres must give equal vertices, and different centres
        // must give different ones. Without the second half, a ribbon that ignored its centre
        // would pass.
        EXPECT_EQ(same, movedAt.x == there.x && movedAt.y == there.y) << what;
        // Indices join vertices by number and do not depend on where these lie, so they agree even
        // while the centres differ.
        EXPECT_EQ(moved.RibbonIndices(), still.RibbonIndices()) << what;
        // Each set holds its ribbon.
        for (const CompassCanvas* c : {&moved, &still}) {
            // Compares what the drawing set really holds with the canvas's own vectors, so a
            // ribbon rebuilt but not handed on would be caught.
            const CIGrDynaset* set = IGrDynasetFromHandle(c->RibbonSet());
            const std::vector<CompassVertex>& v = c->RibbonVertices();
            const std::vector<uint16_t>& i = c->RibbonIndices();
            EXPECT_TRUE(
                set->m_vertexCount == v.size() &&
                sameBytes(set->m_vertices.Ptr(), v.data(), v.size() * sizeof(CompassVertex)))
                << what << ": the set's vertices";
            EXPECT_EQ(std::vector<uint16_t>(set->m_index.begin(), set->m_index.end()), i)
                << what << ": the set's indices";
        }
        return a.size();
    };
    step(50, here, "apart");
    step(16, here, "apart, kept");
    const size_t revealed = step(16, there, "together");
    step(16, there, "together, kept");
    // 20 steps of 16 ms let the knots age by 320 ms without moving, the case where recolouring
    // alone has to keep both ribbons equal.
    for (int i = 0; i < 20; ++i)
        step(16, there, "the knots age");
    step(16, here, "apart again");
    step(16, there, "together again");
    const int32_t more[4] = {10, 10, 12, 10};
    for (CompassCanvas* c : {&moved, &still})
        c->Received(77, 3, 2, more);
    EXPECT_GT(step(16, there, "a stroke grew"), revealed);
    // 400 steps of 16 ms are 6.4 s, longer than the 5 s a stroke lasts, and each step compares the
    // canvases while knots drop out.
    for (int i = 0; i < 400 && !still.Strokes().empty(); ++i)
        step(16, there, "knots expire");
    EXPECT_TRUE(moved.Strokes().empty());
}

TEST_F(CompassFrameTest, AClickPingsLocallyAndSendsOneKnot) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    const CompassCanvas& canvas = *m_compass->canvas;
    const CompassVec at = {Middle().x + 20, Middle().y};
    Mouse(FRAME_MSG_MOUSE_DOWN, at);
    // Released at the point where it was pressed, so there is no movement and the stroke counts as
    // a click.
    Mouse(FRAME_MSG_MOUSE_UP, at);
    ASSERT_EQ(canvas.Pings().size(), 1u);
    EXPECT_EQ(canvas.Pings()[0].color, COMPASS_PING_COLOR);
    EXPECT_TRUE(canvas.Strokes().empty()) << "the click's stroke record is released";
    for (int i = 0; i < 20 && !canvas.PendingKnots().empty(); ++i)
        Advance(20);
    const auto sent = SentCharWords(41);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1], 1u) << "the others get a one-knot stroke";
    // The knot is the click's world point in cells of 96.
    const CompassVec centre = {m_compass->centre.current[0], m_compass->centre.current[1]};
    const CompassVec w = CompassDiscToWorld(centre, CompassGetUp(m_compass->view),
                                            CompassNormalise(m_compass->rect, at));
    // The knot is the nearest cell: a world x of 250 is 2.6 cells and rounds to 3, and -250 rounds
    // to -3. lround rounds away from zero at halves, and the int16_t casts keep negative cells
    // comparable.
    EXPECT_EQ(int16_t(sent[0][2] & 0xFFFF), int16_t(std::lround(w.x / 96)));
    EXPECT_EQ(int16_t(sent[0][2] >> 16), int16_t(std::lround(w.y / 96)));
}

TEST_F(CompassFrameTest, ReceivedStrokesRevealKnotByKnotAndFade) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    const CompassCanvas& canvas = *m_compass->canvas;
    const int32_t knots[10] = {0, 0, 2, 0, 4, 0, 6, 2, 8, 4};
    CharCliMinimapDrawEvent draw = {77, 3, 5, knots};
    FrameBroadcastMsg(UI_MSG_CHAR_MINIMAP_DRAW, &draw, nullptr);
    ASSERT_EQ(canvas.Strokes().size(), 1u);
    Advance(50); // two knots' times have passed
    const std::vector<CompassVertex>& v = canvas.RibbonVertices();
    // Five knots give 4 * 5 - 3 = 17 cross-sections and so 34 vertices. Knots not yet revealed are
    // part of the ribbon too, with an alpha of 0.
    ASSERT_EQ(v.size(), 2u * (4 * 5 - 3));
    // The fade is 1 - (age / 5 s)^2. At 50 ms that is 0.9999 of 255, or 254.97, which is cut to
    // 254.
    EXPECT_EQ(v[0].color >> 24, 254u) << "revealed and barely aged";
    EXPECT_EQ(v[8 * 2].color >> 24, 0u) << "the fifth knot shows 125 ms after arrival";
    // 50 steps of 50 ms add 2.5 s to the 50 ms already passed, which gives the 2.55 s used below:
    // 255 * 0.7399 is about 189.
    for (int i = 0; i < 50; ++i)
        Advance(50);
    ASSERT_FALSE(canvas.Strokes().empty());
    // Aged 2.55 s: 1 - (2.55 / 5)^2 of full.
    EXPECT_NEAR(float(canvas.RibbonVertices()[0].color >> 24), 255 * (1 - 0.51f * 0.51f), 2);
    // Another 3 s brings the age to 5.55 s, past the 5 s limit.
    for (int i = 0; i < 60; ++i)
        Advance(50);
    EXPECT_TRUE(canvas.Strokes().empty()) << "gone 5 s after it arrived";
    // A one-knot stroke nobody has begun is a ping.
    CharCliMinimapDrawEvent one = {77, 4, 1, knots + 4};
    // Sender 77 has no stroke number 4 yet, so the single knot cannot be the continuation of one
    // and is taken as a ping.
    FrameBroadcastMsg(UI_MSG_CHAR_MINIMAP_DRAW, &one, nullptr);
    EXPECT_EQ(canvas.Pings().size(), 1u);
    EXPECT_TRUE(canvas.Strokes().empty());
}

// The dot set holds what the seven passes, each asked on its own, give: their agents on the
// disc in pass order, four vertices and six indices a dot; a frame with fewer dots keeps none of
// the last frame's.
TEST_F(CompassFrameTest, TheDotSetHoldsEveryPassesAgentsInPassOrder) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    constexpr uint32_t ALLEGIANCES[] = {1, 3, 4, 5, 6, 2};
    constexpr uint32_t AGENTS = 18;
    // Agents 300 to 317 walk through the six allegiances, so each is held by three agents and the
    // passes have to sort them out of a mixed list.
    for (uint32_t i = 0; i < AGENTS; ++i) {
        const uint32_t agent = 300 + i;
        // Some beyond the rim: 4,500 units out is its edge.
        ASSERT_TRUE(gmtestkit::MakeCharacterView(agent, 700 + i, float(i) * 350 - 2000,
                                                 float(i % 5) * 900 - 1800));
        AvSetAllegiance(agent, ALLEGIANCES[i % std::size(ALLEGIANCES)]);
    }
    AvSetTarget(305);
    CompassTarget& target = *m_compass->target;
    CompassRect rect = m_compass->rect;
    const CompassVec up = {0.6f, 0.8f};
    // Builds the reference by asking each pass afresh and making the dots from nothing. It
    // captures rect by reference, so the later move of the rectangle changes the expected dots as
    // well.
    const auto expected = [&](CompassVec centre) {
        std::vector<CompassDotAgent> found;
        for (const CompassAgentPass& pass : COMPASS_AGENT_PASS_TABLE) {
            TArray<uint32_t> ids;
            AvFindAgents(pass.mask, &ids);
            // Agents are appended pass by pass, in the order each search returns them. That order
            // decides the order of the vertices, which are compared byte by byte.
            for (const uint32_t id : ids) {
                const AgentVec2 p = AgentGetPosition(id);
                found.push_back({id, {p.x, p.y}, AvCharGetNameColor(id, 0), pass.style});
            }
        }
        return CompassBuildDots(rect, centre, up, 0, AvGetTarget(), found);
    };
    // Updates the target at the given centre and compares its agents, ring, vertices and indices
    // with the reference. Returns the number of dots expected.
    const auto check = [&](CompassVec centre, const char* what) {
        target.Update(centre, up, {0, 1}, 0.016f);
        const CompassDots want = expected(centre);
        EXPECT_EQ(target.Dots().agents, want.agents) << what;
        EXPECT_EQ(target.RingShown(), want.ring) << what;
        EXPECT_TRUE(target.Dots().ringAt.x == want.ringAt.x &&
                    target.Dots().ringAt.y == want.ringAt.y)
            << what << ": the ring's place";
        const CIGrDynaset* set = IGrDynasetFromHandle(target.DotSet());
        EXPECT_EQ(set->m_vertexCount, want.vertices.size()) << what;
        // The count is tested again inside the expression because EXPECT_EQ lets the test go on,
        // and memcmp must not read past the shorter set.
        EXPECT_TRUE(set->m_vertexCount == want.vertices.size() &&
                    std::memcmp(set->m_vertices.Ptr(), want.vertices.data(),
                                want.vertices.size() * sizeof(CompassVertex)) == 0)
            << what << ": the dots' vertices";
        EXPECT_EQ(set->m_index.Count(), want.agents.size() * 6) << what;
        // Spot-checks the last index of each dot, which must name that dot's fourth vertex: for
        // dot 2, index 17 holds 2 * 4 + 3 = 11. The second condition keeps the read inside the set
        // when the count above was already wrong.
        for (uint32_t q = 0; q < want.agents.size() && q * 6 + 5 < set->m_index.Count(); ++q)
            EXPECT_EQ(set->m_index[q * 6 + 5], q * 4 + 3) << what << ", dot " << q;
        return want.agents.size();
    };
    const size_t all = check({0, 0}, "every agent near the centre");
    EXPECT_GE(all, 8u) << "the passes find the allegiances drawn";
    // Seen from (5000, 0), agent 300 at (-2000, -1800) is about 7,230 units away and so beyond the
    // 4,500 at the rim. A set that kept old dots would show too many here.
    EXPECT_LT(check({5000, 0}, "the centre moved east"), all) << "fewer agents on the disc";
    check({0, 0}, "back");
    // The set keeps the dots that stay where they were and takes those that move.
    check({0, 0}, "the same frame again");
    // Taken by value, so it still holds the starting point after the agent has moved.
    const AgentVec2 before = AgentGetPosition(303);
    AgentMoveTo(303, agtest::Pt(before.x + 400, before.y + 300), 1.0f, 1, 0);
    AgentTick(250);
    // If the agent had stood still, the checks below would pass without testing a moved dot.
    ASSERT_NE(AgentGetPosition(303).x, before.x) << "the agent walked";
    check({0, 0}, "one agent walked");
    AgentTick(250);
    check({0, 0}, "it walks on");
    // Agent 303 is still walking, so the ring now has to follow a dot that moves.
    AvSetTarget(303);
    check({0, 0}, "the ring went to the walker");
    rect = {rect.x0 + 10, rect.y0 + 10, rect.x1 + 10, rect.y1 + 10};
    target.SetRect(rect);
    check({0, 0}, "the rectangle moved");
    // The passes' answers are kept from frame to frame: each change below alters them.
    AvSetAllegiance(301, 6);
    check({0, 0}, "an allegiance changed");
    AvRemoveCharView(302);
    check({0, 0}, "a view went");
    ASSERT_TRUE(gmtestkit::MakeCharacterView(320, 720, 100, 100));
    AvSetAllegiance(320, 3);
    check({0, 0}, "a view came");
    AvRemoveCharView(320);
    for (uint32_t i = 0; i < AGENTS; ++i)
        AvRemoveCharView(300 + i);
    AgentClearAll(1);
}

// The demo outpost's map reaches across a chunk line of its world map: the window around a
// centre on that line takes every block inside the map from the chunk image that holds its
// world-map cell, at that cell (the demo chunks tag each block with its place and the chunk's
// parities in the colour a solid block never shows).
TEST_F(CompassFrameTest, TheMinimapTakesEachChunkOfTheWorldMapAtItsCells) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    const uint32_t* row = ConstMissionGetClientData(m_mission)->words;
    const int32_t ox = int32_t(row[CONST_MISSION_WORD_OUTPOST_RECT]);
    const int32_t oy = int32_t(row[CONST_MISSION_WORD_OUTPOST_RECT + 1]);
    float rect[4];
    MapGetRect(rect);
    // The map's size in cells of 96 units, rounded because the float division may land just under
    // a whole number.
    const int32_t width = int32_t(std::lround((rect[2] - rect[0]) / 96));
    const int32_t height = int32_t(std::lround((rect[3] - rect[1]) / 96));
    // Chunks are 512 cells wide. For an outpost starting at world column 500, the next line is (0
    // + 1) * 512 - 500 = 12 columns in; a start at 512 gives 512, so column 0 is not taken for the
    // line.
    const int32_t line = (ox / 512 + 1) * 512 - ox; // the map's cell column on the chunk line
    ASSERT_LT(line + 16, width) << "the demo map reaches across a chunk line";
    // Puts the window's centre right on the line, halfway up the map, so that it needs texels from
    // the chunks on both sides.
    m_compass->map->Update({rect[0] + float(line) * 96, (rect[1] + rect[3]) / 2}, {0, 1});
    const CompassMapWindow& window = *m_compass->map->Window();
    const CompassCells w = window.Window();
    uint32_t fromChunk[2] = {}, wrong = 0;
    // Walks the part of the window that lies on the map, four cells at a time because one texture
    // block covers 4 x 4 cells. A block that sticks out over the far edge is left out.
    for (int32_t cy = std::max(w.y0, 0); cy + 4 <= std::min(w.y1, height); cy += 4)
        for (int32_t cx = std::max(w.x0, 0); cx + 4 <= std::min(w.x1, width); cx += 4) {
            const uint8_t* block = window.TexelBlock(cx, cy);
            // Bytes 2 and 3 of the block are read as a 16-bit number, low byte first: 0x34 then
            // 0x12 gives 0x1234.
            const uint32_t tag = uint32_t(block[2] | block[3] << 8);
            const int32_t sx = cx + ox, sy = cy + oy;
            // Bit 15 is the chunk row's parity, bit 14 the chunk column's, bits 7 to 13 the block
            // row within the chunk and bits 0 to 6 the block column. World cell (520, 100) gives
            // 16384 + 25 * 128 + 2 = 19586.
            const uint32_t want = uint32_t((sy / 512) & 1) << 15 | uint32_t((sx / 512) & 1) << 14 |
                                  uint32_t(sy % 512 / 4) << 7 | uint32_t(sx % 512 / 4);
            // The increment runs for every mismatch, so wrong counts them all while just the first
            // three are printed.
            if (tag != want && wrong++ < 3)
                ADD_FAILURE() << "cell " << cx << ", " << cy << ": tag " << tag << ", not " << want;
            // Index 0 is the chunk the map starts in and index 1 the one east of it. Adding the
            // comparison counts matching blocks alone.
            fromChunk[sx / 512 - ox / 512] += tag == want;
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(fromChunk[0], 16u) << "blocks west of the chunk line";
    EXPECT_GT(fromChunk[1], 16u) << "blocks east of the chunk line";
}

TEST_F(CompassFrameTest, EightPingsAtMostAndAnAgentsPingEndsWithIt) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    const CompassCanvas& canvas = *m_compass->canvas;
    for (int32_t i = 0; i < 9; ++i) {
        // A ping event is three numbers: x cell, y cell and colour. The colour's top bit is set,
        // so it needs the cast to fit a signed element.
        const int32_t ping[3] = {i, 0, int32_t(0xFF00FF00)};
        FrameBroadcastMsg(UI_MSG_CHAR_COMPASS_PING, ping, nullptr);
    }
    ASSERT_EQ(canvas.Pings().size(), 8u) << "a ninth ping is dropped";
    // The event carries cells and the ping holds world units, so cell 3 becomes 288.
    EXPECT_EQ(canvas.Pings()[3].world.x, 3 * 96.0f);
    EXPECT_EQ(canvas.Pings()[3].color, 0xFF00FF00u);
    // 40 steps of 100 ms make 4 s, one more than a ping's life.
    for (int i = 0; i < 40; ++i)
        Advance(100);
    EXPECT_TRUE(canvas.Pings().empty()) << "a ping lives 3 s";
    // The top marked agent is 0 here, which stands for no called target.
    PartyCliMarkEvent mark = {1, 0, 0};
    FrameBroadcastMsg(UI_MSG_PARTY_MARK, &mark, nullptr);
    EXPECT_TRUE(canvas.Pings().empty()) << "no called target, no ping";
    mark.topMarkedAgent = 4242; // an agent the view does not know: it has left
    FrameBroadcastMsg(UI_MSG_PARTY_MARK, &mark, nullptr);
    ASSERT_EQ(canvas.Pings().size(), 1u);
    EXPECT_TRUE(canvas.Pings()[0].follows);
    Advance();
    EXPECT_TRUE(canvas.Pings().empty()) << "a following ping ends with its agent";
}

TEST_F(CompassFrameTest, APathReplacesTheLastOne) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    const CompassCanvas& canvas = *m_compass->canvas;
    // The two paths differ in length, two points and three, so the count at the end tells which
    // one was kept.
    const float first[4] = {0, 0, 500, 500}, second[6] = {0, 0, 100, 0, 200, 100};
    CompassPathMsg path = {2, first};
    FrameSendMsg(m_frame, COMPASS_MSG_PATH, &path, nullptr);
    path = {3, second};
    FrameSendMsg(m_frame, COMPASS_MSG_PATH, &path, nullptr);
    ASSERT_EQ(canvas.Strokes().size(), 1u);
    const CompassStroke& stroke = canvas.Strokes().begin()->second;
    EXPECT_EQ(stroke.color, COMPASS_PATH_COLOR);
    EXPECT_EQ(stroke.points.size(), 3u);
}

// Kept at namespace scope because the camera callback captures nothing and has to find its
// direction somewhere a test can change it.
float s_view[3] = {0, 1, 0};

TEST_F(CompassFrameTest, TheCameraTurnsTheCompassAndShortVectorsKeepTheLastDirection) {
    // Static because the services are installed by address, and that address stays in use until
    // TearDown takes it away.
    static const CompassServices CAMERA = {[](float v[3]) { std::copy(s_view, s_view + 3, v); }};
    CompassServicesInstall(&CAMERA);
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    s_view[0] = 3;
    s_view[1] = 4;
    s_view[2] = -2;
    // The downward part plays no role in the heading: (3, 4) has length 5 and gives (0.6, 0.8)
    // whatever z is.
    Advance();
    EXPECT_NEAR(m_compass->view.x, 0.6f, 1e-5);
    EXPECT_NEAR(m_compass->view.y, 0.8f, 1e-5);
    // Almost straight down: shorter than 0.0316 across, the last direction stays.
    s_view[0] = 0.02f;
    // The length across is the root of 0.0004 + 0.0004, about 0.028, which is under the limit of
    // 0.0316. Dividing by so short a vector would let the compass spin on tiny camera changes.
    s_view[1] = -0.02f;
    Advance();
    EXPECT_NEAR(m_compass->view.x, 0.6f, 1e-5);
    EXPECT_NEAR(m_compass->view.y, 0.8f, 1e-5);
    const CompassVec up = CompassGetUp(m_compass->view);
    EXPECT_NEAR(up.x, 0.6f, 1e-5) << "unlocked, the view points up";
}

TEST_F(CompassFrameTest, AnObserversCentreGlidesToTheFollowedMarker) {
    ASSERT_NO_FATAL_FAILURE(EnterObserver());
    AddMarker(12, {2000, 1000}, ON_COMPASS);
    AvShowMarker(12);
    Advance(16);
    const float firstX = m_compass->centre.current[0];
    // The target jumps to the marker at once, and just the current centre glides after it.
    EXPECT_EQ(m_compass->centre.target[0], 2000.0f);
    EXPECT_GT(firstX, 0.0f);
    EXPECT_LT(firstX, 1000.0f) << "a step, not a jump";
    // 30 more steps of 16 ms bring the time to 496 ms.
    for (int i = 0; i < 30; ++i)
        Advance(16);
    EXPECT_GT(m_compass->centre.current[0], 1000.0f) << "past half way after half a second";
    // About 2.1 s in all by the end of this loop. The tolerances below are one percent of the way
    // on each axis.
    for (int i = 0; i < 100; ++i)
        Advance(16);
    EXPECT_NEAR(m_compass->centre.current[0], 2000, 20) << "settled";
    EXPECT_NEAR(m_compass->centre.current[1], 1000, 10);
}

TEST_F(CompassFrameTest, PointsThatAreNoPointsMoveNothing) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    // The camera follows a marker the server put nowhere: the centre and window stay.
    AddMarker(5, {INFINITY, NAN}, ON_COMPASS);
    AvShowMarker(5);
    // Read before the frame advances, so that a reload caused by the bad centre would show as a
    // higher count.
    const uint32_t loads = m_compass->map->Window()->Counter();
    Advance();
    EXPECT_TRUE(std::isfinite(m_compass->centre.current[0]));
    EXPECT_TRUE(std::isfinite(m_compass->centre.current[1]));
    EXPECT_EQ(m_compass->map->Window()->Counter(), loads);
    // A path's points that are none are left out; a flag report of one shows no icon place.
    const float points[6] = {0, 0, NAN, 5, 100, 100};
    const CompassPathMsg path = {3, points};
    FrameSendMsg(m_frame, COMPASS_MSG_PATH, &path, nullptr);
    ASSERT_EQ(m_compass->canvas->Strokes().size(), 1u);
    // Three points went in and the middle one has a NaN x. One bad coordinate is enough to drop
    // the point, even though its y is a number.
    EXPECT_EQ(m_compass->canvas->Strokes().begin()->second.points.size(), 2u);
    Advance();
    // One bad vertex could spoil a whole triangle, so each one is checked; the loop stops at the
    // first failure.
    for (const CompassVertex& v : m_compass->canvas->RibbonVertices())
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST_F(CompassFrameTest, FlagsNeedAGameMapAndEnoughHeroes) {
    // The heroes exist before either map is entered, so the missing flags in the outpost come from
    // the kind of map and not from an empty party.
    Heroes(2);
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    EXPECT_FALSE(m_compass->aiControl) << "no flags in an outpost";
    Key(1);
    Advance(300);
    EXPECT_EQ(Armed(), COMPASS_FLAG_NONE);
    // The old view goes before a second one is entered. m_frame and m_compass are stale from here
    // until EnterGame has fetched new ones.
    FrameDestroy(m_view);
    ASSERT_NO_FATAL_FAILURE(EnterGame());
    ASSERT_TRUE(m_compass->aiControl);
    // Two heroes make flags 0, 1 and 2 available: the party's and one for each hero.
    for (uint32_t flag = 0; flag < AI_COMMAND_FLAGS; ++flag)
        EXPECT_EQ(CompassFlagAvailable(flag), flag <= 2) << "flag " << flag;
    EXPECT_EQ(CompassButtonImage(3, CompassFlagAvailable(3), false, false, false), 23u);
    Key(3); // hero 3's key with two heroes
    Advance(300);
    EXPECT_EQ(Armed(), COMPASS_FLAG_NONE);
    EXPECT_EQ(CompassTipRow(0, false), 2u);
    EXPECT_EQ(CompassTipRow(2, false), 5u);
    EXPECT_EQ(CompassTipRow(0, true), 0u);
}

TEST_F(CompassFrameTest, AHotKeyArmsAfterItsWindowAndTwiceClearsAPlacedFlag) {
    Heroes(2);
    ASSERT_NO_FATAL_FAILURE(EnterGame());
    Key(1);
    EXPECT_EQ(Armed(), COMPASS_FLAG_NONE) << "not before the 0.2 s window";
    Advance(300);
    // Arming and starting the drag are separate steps, so one more frame is run before
    // startDragPending is checked.
    Advance();
    EXPECT_EQ(Armed(), 1u);
    EXPECT_FALSE(m_compass->startDragPending) << "the update started the carrying drag";
    Key(1); // the armed flag's key disarms after the window
    Advance(300);
    EXPECT_EQ(Armed(), COMPASS_FLAG_NONE);
    // Twice within the window: only cancels while hero 1 has no flag.
    Key(1);
    Key(1);
    Advance(300);
    EXPECT_EQ(Armed(), COMPASS_FLAG_NONE);
    EXPECT_TRUE(SentCharWords(24).empty());
    // Plays the server's report of a hero flag. The icon depends on this report, not on the key
    // that asked for it.
    CharCliHeroCommandMoveToPoint(101, {300, 400, 0, 0});
    EXPECT_TRUE(m_compass->canvas->Flag(1).shown) << "the server's report shows the icon";
    Key(1);
    Key(1);
    // Read without advancing time: the second press acts at once and does not wait for the window
    // to run out.
    const auto sent = SentCharWords(24);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 101u);
    // A flag is cleared by sending an infinite point for the hero's agent. The server's report
    // with an infinite point, further down, is what takes the icon away.
    EXPECT_TRUE(std::isinf(std::bit_cast<float>(sent[0][1])));
    EXPECT_TRUE(m_compass->canvas->Flag(1).shown) << "only the server's echo removes the icon";
    CharCliHeroCommandMoveToPoint(101, {INFINITY, INFINITY, 0, 0});
    EXPECT_FALSE(m_compass->canvas->Flag(1).shown);
    Key(COMPASS_FLAG_NONE); // cancel
    EXPECT_EQ(Armed(), COMPASS_FLAG_NONE);
}

TEST_F(CompassFrameTest, TheArmedFlagGoesWhereTheDiscIsClickedOrAWindowSays) {
    Heroes(2);
    ASSERT_NO_FATAL_FAILURE(EnterGame());
    Key(0);
    Advance(300);
    ASSERT_EQ(Armed(), 0u);
    const CompassVec at = {Middle().x + 30, Middle().y + 10};
    const FramePoint v = View(at);
    // The drop record is built by hand at a known client point, so the result can be held to half
    // a world unit.
    FrameDragMsg drop = {v.x, v.y, 0, nullptr, 1, 0, 0};
    IFrameSend(m_frame, FRAME_MSG_DROP, &drop, nullptr);
    EXPECT_EQ(Armed(), COMPASS_FLAG_NONE);
    FrameDragEnd(); // as the frame system ends the drag after its drop
    // The expected point is worked out from the compass's own centre and heading, the inverse of
    // how it draws things on the disc.
    const CompassVec centre = {m_compass->centre.current[0], m_compass->centre.current[1]};
    const CompassVec w = CompassDiscToWorld(centre, CompassGetUp(m_compass->view),
                                            CompassNormalise(m_compass->rect, at));
    auto sent = SentCharWords(25);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(std::bit_cast<float>(sent[0][0]), w.x, 0.5f);
    EXPECT_NEAR(std::bit_cast<float>(sent[0][1]), w.y, 0.5f);
    EXPECT_EQ(sent[0][2], 0u);
    // Another window names a point: hero 2's flag goes there.
    Key(2);
    Advance(300);
    ASSERT_EQ(Armed(), 2u);
    const float point[2] = {1234, -567};
    FrameSendMsg(m_frame, COMPASS_MSG_PLACE, point, nullptr);
    sent = SentCharWords(24);
    ASSERT_EQ(sent.size(), 1u);
    // The first word of a hero's message is the agent, 102 for hero 2; the point follows from word
    // 1.
    EXPECT_EQ(sent[0][0], 102u);
    EXPECT_EQ(std::bit_cast<float>(sent[0][1]), 1234.0f);
    EXPECT_EQ(Armed(), COMPASS_FLAG_NONE);
    // The placing above disarmed the flag, so sending the same point again must not send a second
    // message.
    FrameSendMsg(m_frame, COMPASS_MSG_PLACE, point, nullptr);
    EXPECT_TRUE(SentCharWords(24).empty()) << "nothing armed, nothing placed";
}

TEST_F(CompassFrameTest, AWorldDropAnswersWhetherAFlagWasArmedAndDisarms) {
    Heroes(1);
    ASSERT_NO_FATAL_FAILURE(EnterGame());
    FrameDragMsg drop = {0, 0, 0, nullptr, 1, 0, 0};
    // Starts at a value that is neither answer, so the 0 expected below must have been written by
    // the compass.
    uint32_t placed = 7;
    FrameSendMsg(m_frame, COMPASS_MSG_DROP, &drop, &placed);
    EXPECT_EQ(placed, 0u) << "nothing was armed";
    Key(1);
    Advance(300);
    ASSERT_EQ(Armed(), 1u);
    // IS_ARMED gives a plain yes or no, unlike GET_ARMED, which gives the flag's number; with flag
    // 1 armed both happen to read 1.
    uint32_t armed = 0;
    FrameSendMsg(m_frame, COMPASS_MSG_IS_ARMED, nullptr, &armed);
    EXPECT_EQ(armed, 1u);
    FrameSendMsg(m_frame, COMPASS_MSG_DROP, &drop, &placed);
    EXPECT_EQ(placed, 1u) << "a flag was armed";
    EXPECT_EQ(Armed(), COMPASS_FLAG_NONE) << "disarmed, hit or not";
    SentCharWords(24); // where the ray met the test map is the camera's business
    // Clearing every flag with none placed sends nothing and disarms.
    FrameSendMsg(m_frame, COMPASS_MSG_CLEAR_FLAGS, nullptr, nullptr);
    EXPECT_TRUE(SentCharWords(24).empty());
    EXPECT_TRUE(SentCharWords(25).empty());
    // With flags placed, each is cleared through the server (a read takes every record sent).
    CharCliSetMapFlag({100, 200, 0, 0});
    FrameSendMsg(m_frame, COMPASS_MSG_CLEAR_FLAGS, nullptr, nullptr);
    const auto party = SentCharWords(25);
    ASSERT_EQ(party.size(), 1u);
    // The party's flag is cleared the same way as a hero's, by an infinite point, but in message
    // 25 and with no agent in front.
    EXPECT_TRUE(std::isinf(std::bit_cast<float>(party[0][0])));
    CharCliHeroCommandMoveToPoint(101, {300, 400, 0, 0});
    FrameSendMsg(m_frame, COMPASS_MSG_CLEAR_FLAGS, nullptr, nullptr);
    const auto hero = SentCharWords(24);
    ASSERT_EQ(hero.size(), 1u);
    EXPECT_EQ(hero[0][0], 101u);
}

// The party flag armed by its key and dropped on the ground through the frame system: the
// compass's drag ends over the game view, which hands the drop to the compass. A click at the
// screen's middle looks along the camera's line, so the flag lands on that line.
TEST_F(CompassFrameTest, AFlagDroppedOnTheGroundGoesWhereTheViewRayMeetsIt) {
    // The ray needs ground to meet, so the demo map is loaded before the view is entered.
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    Heroes(1);
    ASSERT_NO_FATAL_FAILURE(EnterGame());
    // Seen from above, this view runs along the diagonal x = y, so the flag should land where both
    // coordinates are nearly equal.
    const float eye[3] = {0, 0, -1100}, target[3] = {900, 900, -200};
    PlaceCamera(eye, target, 1.0f);
    Advance();
    Key(0);
    Advance(300);
    ASSERT_EQ(Armed(), 0u);
    Advance(); // the armed flag's drag starts
    IFrameMouseMove(0.5f, 0.5f, 0, 0);
    IFrameMouseDown({0, 0, 0.5f, 0.5f, 0, 1, 0}, 0.5f, 0.5f);
    IFrameMouseUp({0, 0, 0.5f, 0.5f, 0, 0, 0}, 0.5f, 0.5f);
    Advance();
    const auto sent = SentCharWords(25);
    ASSERT_EQ(sent.size(), 1u) << "the ground drop placed the party's flag";
    const float hit[2] = {std::bit_cast<float>(sent[0][0]), std::bit_cast<float>(sent[0][1])};
    ASSERT_TRUE(std::isfinite(hit[0]) && std::isfinite(hit[1]));
    // On the camera's line seen from above: (hit - eye) parallel to (target - eye).
    const float line[2] = {target[0] - eye[0], target[1] - eye[1]};
    const float to[2] = {hit[0] - eye[0], hit[1] - eye[1]};
    // The cross product is the sine of the angle times both lengths, so this allows a sine of
    // 0.01, a little over half a degree, however far away the ground is met.
    EXPECT_NEAR(line[0] * to[1] - line[1] * to[0], 0.0f,
                0.01f * std::hypot(line[0], line[1]) * std::hypot(to[0], to[1]));
    // The cross product is also zero for a point straight behind the eye; a positive dot product
    // rules that out.
    EXPECT_GT(line[0] * to[0] + line[1] * to[1], 0.0f) << "in front of the camera";
    EXPECT_EQ(Armed(), COMPASS_FLAG_NONE);
}

TEST_F(CompassFrameTest, FlagIconsSitOnTheRimBeyondRangeAndKeepTheMarkerLook) {
    Heroes(1);
    ASSERT_NO_FATAL_FAILURE(EnterGame());
    const CompassVec centre = {m_compass->centre.current[0], m_compass->centre.current[1]};
    // 9000 units is twice the 4,500 at the rim, so the icon has to be pulled in along its
    // direction.
    CharCliSetMapFlag({centre.x + 9000, centre.y, 0, 0});
    Advance();
    const CompassCanvas::FlagSlot& party = m_compass->canvas->Flag(0);
    ASSERT_TRUE(party.shown);
    const float size = m_compass->rect.x1 - m_compass->rect.x0;
    // The radius is a fraction of the square's width, so the icon's distance from the middle is
    // compared with that fraction of it.
    EXPECT_NEAR(std::hypot(party.at.x - Middle().x, party.at.y - Middle().y),
                COMPASS_DISC_RADIUS * size, 0.05f)
        << "drawn on the rim in its direction";
    // A hero flag first shown on a marker keeps that look when it moves.
    AddMarker(9, {centre.x + 500, centre.y}, ON_COMPASS);
    CharCliHeroCommandMoveToPoint(101, {centre.x + 500, centre.y, 0, 0});
    EXPECT_TRUE(m_compass->canvas->Flag(1).onMarker);
    // The new point is 2500 units from the marker, so a look chosen afresh would differ; onMarker
    // must still be set.
    CharCliHeroCommandMoveToPoint(101, {centre.x - 2000, centre.y, 0, 0});
    EXPECT_TRUE(m_compass->canvas->Flag(1).onMarker);
    // An agent that is no active hero has no flag.
    const CharCliHeroMoveEvent stranger = {999, {1, 2, 0, 0}};
    FrameBroadcastMsg(UI_MSG_CHAR_HERO_MOVE_POINT, &stranger, nullptr);
    // Starts at 2 because flags 0 and 1 were placed above. The stranger, agent 999, must not have
    // lit one of the others.
    for (uint32_t flag = 2; flag < AI_COMMAND_FLAGS; ++flag)
        EXPECT_FALSE(m_compass->canvas->Flag(flag).shown);
    CharCliSetMapFlag(CharCliQuestNoMarker());
    EXPECT_FALSE(m_compass->canvas->Flag(0).shown);
}

} // namespace
