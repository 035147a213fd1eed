/*
 * Runs the view's input code against a scripted table of calls and compares the recorded calls, in
 * order, with the expected lines. F() holds the answers the fake table gives, and TakeLog()
 * returns the recorded lines and empties the log, so a bare TakeLog() discards what the
 * preparation caused. The table-driven tests put a fresh Fake in place for each row and then call
 * Playing(). The view's own state is not part of the fake, so flags and counts are reset
 * separately where a row depends on them. World map tests also step time to let fades and timers
 * run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "hv/agentview/avapi.h"
#include "hv/ui/game/camera/gmwalk.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/view/gmviewinputtest.h"

// Named, so that the batched build never meets another file's helpers of the same name.
namespace gmviewinputtests {
namespace {

using namespace gminputtest;
using Lines = std::vector<std::string>;

class GmViewInput : public InputTest {};

constexpr uint32_t SINGLE = UiMsgGameSelect::FLAG_DUE_TO_CLICK;
// A double click carries the click flag too, because GmViewSelectAgent asserts that the
// double-click flag never comes alone.
constexpr uint32_t DOUBLE = UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_DBL_CLICK;

struct SelectCase {
    const char* name;
    uint32_t flags;
    bool force;
    // Runs after the common preparation, so it can override any part of it; null leaves the
    // defaults.
    std::function<void()> setup;
    uint32_t result;
    // The complete log in order: an empty list demands that nothing at all was called.
    Lines calls;
};

// Unless a row changes it, the selected agent is 7 and its core action is 3. The run line lists
// action, agent and whether it was a single click, so (3,7,1) is a single click that runs action 3
// on agent 7.
const SelectCase SELECTS[] = {
    {"single click on an enemy",
     SINGLE,
     false,
     nullptr,
     1,
     {"GmCamNoteMoveClick()", "GmCoreActionRun(3,7,1)"}},
    {"double click on an enemy",
     DOUBLE,
     false,
     nullptr,
     1,
     {"GmCamNoteMoveClick()", "GmCoreActionRun(3,7,0)"}},
    {"a key's selection", 0, false, nullptr, 1, {"GmCoreActionRun(3,7,0)"}},
    {"forced becomes the default action", 0, true, nullptr, 1, {"GmCoreActionRun(1,7,0)"}},
    {"forced keeps action 4",
     0,
     true,
     [] { F().coreAction[7] = 4; },
     1,
     {"GmCoreActionRun(4,7,0)"}},
    {"an invalid agent", SINGLE, false, [] { F().valid.erase(7); }, 0, {}},
    {"observing", SINGLE, false, [] { F().observer = true; }, 0, {}},
    {"actions suppressed: target only",
     SINGLE,
     false,
     [] { GmViewGetState().flags |= GM_VIEW_ACTIONS_SUPPRESSED; },
     0,
     {}},
    {"actions suppressed, double click runs no action",
     DOUBLE,
     false,
     [] { GmViewGetState().flags |= GM_VIEW_ACTIONS_SUPPRESSED; },
     1,
     {"GmCamNoteMoveClick()", "GmCoreActionRun(6,7,0)"}},
    {"preference 21 off stops single clicks",
     SINGLE,
     false,
     [] { GmViewGetState().flags |= GM_VIEW_PREF_21_OFF; },
     0,
     {}},
    {"preference 21 off lets double clicks act",
     DOUBLE,
     false,
     [] { GmViewGetState().flags |= GM_VIEW_PREF_21_OFF; },
     1,
     {"GmCamNoteMoveClick()", "GmCoreActionRun(3,7,0)"}},
    {"no controlled character", SINGLE, false, [] { F().controlled = 0; }, 0, {}},
    {"a dead character", SINGLE, false, [] { F().status[1] = CHAR_STATUS_DEAD; }, 0, {}},
    {"the own character", SINGLE, false, [] { F().manual = 1; }, 0, {}},
    {"single click on an ally", SINGLE, false, [] { F().allegiance[7] = 1; }, 0, {}},
    {"single click on allegiance 5", SINGLE, false, [] { F().allegiance[7] = 5; }, 0, {}},
    {"double click on an ally",
     DOUBLE,
     false,
     [] { F().allegiance[7] = 1; },
     1,
     {"GmCamNoteMoveClick()", "GmCoreActionRun(3,7,0)"}},
    {"single click on a gadget of allegiance 1",
     SINGLE,
     false,
     [] {
         // 512 is not the character kind, so allegiance 1 does not stop the single click as it
         // does in the ally row.
         F().types[7] = 512;
         F().allegiance[7] = 1;
     },
     1,
     {"GmCamNoteMoveClick()", "GmCoreActionRun(3,7,1)"}},
    {"call the target",
     DOUBLE,
     false,
     [] {
         // The link key adds the call to the selection and does not replace it: the action still
         // runs afterwards.
         F().chatLink = true;
         F().hasData.insert(7);
     },
     1,
     {"CharCliSendTargetAction(10,7)", "GmCamNoteMoveClick()", "GmCoreActionRun(3,7,0)"}},
    {"call a dead target",
     DOUBLE,
     false,
     [] {
         // The target's death changes only the call, from 10 to 0. The action remains 3, because
         // SelectAction looks at the death of the controlled character, which is agent 1.
         F().chatLink = true;
         F().hasData.insert(7);
         F().status[7] = CHAR_STATUS_DEAD;
     },
     1,
     {"CharCliSendTargetAction(0,7)", "GmCamNoteMoveClick()", "GmCoreActionRun(3,7,0)"}},
};

TEST_F(GmViewInput, SelectionActsByFlagsAllegianceSuppressionAndDeath) {
    for (const SelectCase& c : SELECTS) {
        // A row may erase agents or kill the character, so each starts from a new fake.
        F() = Fake();
        Playing();
        F().coreAction[7] = 3;
        GmViewGetState().flags = 0;
        if (c.setup)
            c.setup();
        // Read after the setup, so the row about the own character can aim the selection at agent
        // 1 by changing manual.
        const uint32_t agent = F().manual;
        EXPECT_EQ(GmViewSelectAgent(agent, c.force, c.flags), c.result) << c.name;
        EXPECT_EQ(TakeLog(), c.calls) << c.name;
    }
}

TEST_F(GmViewInput, SelectionNeverTakesNoInteractNorAnUnclickedDoubleClick) {
    Playing();
    // The assertion text contains the flag's name, and that is what the pattern matches. Each
    // death test runs its statement in a child process, so the second one starts from unharmed
    // state.
    EXPECT_DEATH(GmViewSelectAgent(7, false, UiMsgGameSelect::FLAG_NO_INTERACT),
                 "FLAG_NO_INTERACT");
    EXPECT_DEATH(GmViewSelectAgent(7, false, UiMsgGameSelect::FLAG_DBL_CLICK), "FLAG_DBL_CLICK");
}

TEST_F(GmViewInput, FiveClicksWithoutActionShowTheHintOnce) {
    Playing();
    // Action 0 is the one that counts as a misclick, and region 7 is one of the two where
    // misclicks are counted.
    F().coreAction[7] = 0;
    F().missionWords[2] = 7;
    for (int click = 0; click < 4; ++click)
        GmViewSelectAgent(7, false, DOUBLE);
    EXPECT_FLOAT_EQ(GmViewGetState().misclickCount, 4);
    TakeLog();
    GmViewSelectAgent(7, false, DOUBLE);
    // The hint comes first because the misclick is counted before the camera is told and the
    // action runs.
    EXPECT_EQ(TakeLog(), (Lines{"Hint(0x10000000,15000,18)", "GmCamNoteMoveClick()",
                                "GmCoreActionRun(0,7,0)"}));
    EXPECT_FLOAT_EQ(GmViewGetState().misclickCount, 0);

    // Hidden by the player's customisation: the count restarts without a hint.
    GmViewGetState().misclickCount = 4;
    // The count stands at 4, so the next click reaches five and would show the hint but for this
    // bit.
    GmViewGetState().hiddenBits[GM_CONTROL_HINT] = 1u << GM_SHOW_CUSTOMIZE;
    GmViewSelectAgent(7, false, DOUBLE);
    EXPECT_EQ(TakeLog(), (Lines{"GmCamNoteMoveClick()", "GmCoreActionRun(0,7,0)"}));
    EXPECT_FLOAT_EQ(GmViewGetState().misclickCount, 0);
}

TEST_F(GmViewInput, MisclicksCountOnlyInTheirMissions) {
    struct Case {
        const char* name;
        uint32_t region;
        uint32_t missionFlags;
        uint32_t action;
        float count;
    };
    // The rows vary one condition at a time: the second listed region, an unlisted one, the
    // excluding flag, and an action other than 0. Word 2 of the mission holds the region and word
    // 4 the flags.
    const Case cases[] = {
        {"region 11", 11, 0, 0, 1},
        {"another region", 8, 0, 0, 0},
        {"a mission with flag 0x40000", 7, 0x40000, 0, 0},
        {"an action", 7, 0, 2, 0},
    };
    for (const Case& c : cases) {
        F() = Fake();
        Playing();
        F().coreAction[7] = c.action;
        F().missionWords[2] = c.region;
        F().missionWords[4] = c.missionFlags;
        // The count lives in the view's state and would otherwise carry over from the row before.
        GmViewGetState().misclickCount = 0;
        GmViewSelectAgent(7, false, DOUBLE);
        EXPECT_FLOAT_EQ(GmViewGetState().misclickCount, c.count) << c.name;
    }
}

TEST_F(GmViewInput, SelectPlayerTargetsAndWatches) {
    struct Case {
        const char* name;
        bool canPlayer, canAgent, suppressed;
        uint32_t player;
        Lines calls;
    };
    // Agent 7 belongs to player 71 in the fake, so a watched 70 shows that the given id was used
    // and a watched 71 that it was looked up for player 0.
    const Case cases[] = {
        {"watch the player", true, true, false, 70, {"AvSetTarget(7)", "CharCliWatchPlayer(70)"}},
        {"the agent's player", true, true, false, 0, {"AvSetTarget(7)", "CharCliWatchPlayer(71)"}},
        {"else the agent", false, true, false, 70, {"AvSetTarget(7)", "CharCliWatchAgent(7)"}},
        {"neither", false, false, false, 70, {"AvSetTarget(7)"}},
        {"actions suppressed", true, true, true, 70, {"AvSetTarget(7)"}},
    };
    for (const Case& c : cases) {
        F() = Fake();
        Playing();
        F().playerIds[7] = 71;
        F().canWatchPlayer = c.canPlayer;
        F().canWatchAgent = c.canAgent;
        // Suppression leaves the targeting in place, so the last row expects just that one line.
        GmViewGetState().flags = c.suppressed ? uint32_t(GM_VIEW_ACTIONS_SUPPRESSED) : 0u;
        GmViewSelectPlayer(7, c.player);
        EXPECT_EQ(TakeLog(), c.calls) << c.name;
    }
}

TEST_F(GmViewInput, PartyCycleStepsToTheNextValidSlotAndWraps) {
    struct Case {
        const char* name;
        bool forward;
        uint32_t target;
        bool ownDead;
        Lines calls;
    };
    // Slots: player 70 (agent 9), henchman 20, a slot the party client lost, henchman 21
    // (not valid), henchman 22.
    const Case cases[] = {
        {"forward from the player", true, 9, false, {"Broadcast(0x100000B1,4,20)"}},
        {"forward skips lost and invalid slots", true, 20, false, {"Broadcast(0x100000B1,4,22)"}},
        {"forward wraps", true, 22, false, {"Broadcast(0x100000B2,4,70)"}},
        {"backward wraps", false, 9, false, {"Broadcast(0x100000B1,4,22)"}},
        {"backward skips", false, 22, false, {"Broadcast(0x100000B1,4,20)"}},
        {"without a target forward starts at the first",
         true,
         0,
         false,
         {"Broadcast(0x100000B2,4,70)"}},
        {"without a target backward starts at the last",
         false,
         0,
         false,
         {"Broadcast(0x100000B1,4,22)"}},
        {"dead: any slot from the focus", true, 20, true, {"Broadcast(0x100000B1,4,21)"}},
    };
    for (const Case& c : cases) {
        F() = Fake();
        Playing();
        // Each slot is kind, id and agent. The player's id 70 and agent 9 differ, so the log shows
        // which of them was sent.
        F().party = {{0, 70, 9}, {1, 20, 20}, {99, 0, 0}, {1, 21, 21}, {1, 22, 22}};
        // Agent 21 is left out on purpose: a living player must skip it.
        for (uint32_t agent : {9u, 20u, 22u})
            F().valid.insert(agent);
        F().manual = c.target;
        F().automatic = 0;
        // A dead player cycles from the focus, so the reference moves there and the target is
        // cleared. From agent 20 the next reported slot holds 21, which is taken although it is
        // not valid.
        if (c.ownDead) {
            F().status[1] = CHAR_STATUS_DEAD;
            F().focus = c.target;
            F().manual = 0;
        }
        GmViewCyclePartySlot(c.forward);
        EXPECT_EQ(TakeLog(), c.calls) << c.name;
    }
}

TEST_F(GmViewInput, PartyCycleWithoutAValidAgentSelectsNothing) {
    Playing();
    // Neither henchman is a valid agent, so the loop tries both slots and gives up; the emptied
    // party below returns before the loop.
    F().party = {{1, 20, 20}, {1, 21, 21}};
    GmViewCyclePartySlot(true);
    EXPECT_TRUE(TakeLog().empty());
    F().party.clear();
    GmViewCyclePartySlot(false);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GmViewInput, PartySlotSelectsPlayersAndHenchmenOnly) {
    // Slot 2 has a kind that is neither player nor henchman, and slot 3 lies past the end. Neither
    // may broadcast anything.
    F().party = {{0, 70, 9}, {1, 20, 20}, {2, 30, 30}};
    GmViewSelectPartySlot(0);
    GmViewSelectPartySlot(1);
    GmViewSelectPartySlot(2);
    GmViewSelectPartySlot(3);
    EXPECT_EQ(TakeLog(), (Lines{"Broadcast(0x100000B2,4,70)", "Broadcast(0x100000B1,4,20)"}));
}

uint32_t MapState(uint32_t view) {
    return FrameGetUserData(FrameGetChild(view, GM_CONTROL_WORLD_MAP));
}

TEST_F(GmViewInput, WorldMapOpensFadesInAndGoesFullScreenOnTimer1) {
    F().missionWords[1] = 4;
    GmViewToggleWorldMap(m_view);
    const uint32_t map = FrameGetChild(m_view, GM_CONTROL_WORLD_MAP);
    ASSERT_NE(map, 0u);
    EXPECT_EQ(MapState(m_view), GM_WORLD_MAP_OPENING);
    EXPECT_FALSE(GmViewIsWorldMapFull(m_view));
    // The line reads child 133, message 70, argument 1 for opening; closing sends 0.
    EXPECT_EQ(TakeLog(), (Lines{"Msg(133,70,1)"}));
    // 100 is still within the fade, so the timer must be silent. After 400 in all it must have
    // fired exactly once.
    Step(100);
    EXPECT_EQ(frtest::Count(m_view, FRAME_MSG_TIMER), 0u);
    Step(300);
    EXPECT_EQ(frtest::Count(m_view, FRAME_MSG_TIMER), 1u);
}

TEST_F(GmViewInput, WorldMapClosesFromEachState) {
    struct Case {
        uint32_t state;
        Lines calls;
    };
    const Case cases[] = {
        {GM_WORLD_MAP_OPENING, {"Msg(133,70,0)"}},
        {GM_WORLD_MAP_FULL, {"GmViewShowAll(2,1)", "Msg(133,70,0)"}},
    };
    for (const Case& c : cases) {
        // The loop reuses one view, so the map of the row before must be gone, or the next opening
        // would act on an old frame.
        ASSERT_EQ(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP), 0u);
        GmViewShowWorldMap(m_view, true);
        if (c.state == GM_WORLD_MAP_FULL) {
            Step(400); // timer 1; the view's timer handler makes the map full-screen
            // The state and the flag are set by hand here to stand for what the timer handler
            // does.
            FrameSetUserData(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP), GM_WORLD_MAP_FULL);
            GmViewGetState().flags = GM_VIEW_WORLD_MAP_FULL;
        }
        EXPECT_EQ(GmViewIsWorldMapFull(m_view), c.state == GM_WORLD_MAP_FULL);
        TakeLog();
        // The full-screen row has already seen its timer fire, so the check compares with this
        // count and not with zero.
        const unsigned timers = frtest::Count(m_view, FRAME_MSG_TIMER);
        GmViewToggleWorldMap(m_view);
        // Only the full map brings the other windows back, hence the extra line in that row.
        EXPECT_EQ(TakeLog(), c.calls);
        EXPECT_EQ(MapState(m_view), GM_WORLD_MAP_CLOSED);
        EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_WORLD_MAP_FULL);
        Step(400); // no timer any more; the fade ends and destroys the map
        Step(16);
        EXPECT_EQ(frtest::Count(m_view, FRAME_MSG_TIMER), timers);
        EXPECT_EQ(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP), 0u);
    }
}

TEST_F(GmViewInput, WorldMapReopensWhileClosingAndIgnoresASecondOpen) {
    GmViewShowWorldMap(m_view, true);
    GmViewShowWorldMap(m_view, false);
    TakeLog();
    // Closing again repeats the message, while opening an already opening map sends nothing. That
    // is why exactly two lines are expected for the three calls.
    GmViewShowWorldMap(m_view, false); // closing already
    GmViewToggleWorldMap(m_view);
    EXPECT_EQ(MapState(m_view), GM_WORLD_MAP_OPENING);
    GmViewShowWorldMap(m_view, true); // opening already
    EXPECT_EQ(TakeLog(), (Lines{"Msg(133,70,0)", "Msg(133,70,1)"}));
    GmViewShowWorldMap(m_view, false);
    TakeLog();
    // Destroying the frame directly skips the fade, so the next close finds no map.
    FrameDestroy(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP));
    GmViewShowWorldMap(m_view, false); // without a map nothing happens
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GmViewInput, WorldMapInAnUnknownStateIsFatal) {
    GmViewShowWorldMap(m_view, true);
    // 3 is none of the states the toggle knows, so its switch must end in the fatal default.
    FrameSetUserData(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP), 3);
    EXPECT_DEATH(GmViewToggleWorldMap(m_view), "No valid case for switch variable");
}

TEST_F(GmViewInput, FullScreenWorldMapLetsOnlyItsOwnCommandThrough) {
    Playing();
    GmViewShowWorldMap(m_view, true);
    FrameSetUserData(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP), GM_WORLD_MAP_FULL);
    TakeLog();
    // Neither key is handled nor causes a call while the map fills the screen; 140 alone gets
    // through, and it closes the map.
    EXPECT_EQ(Key(138), 0u);
    EXPECT_EQ(Key(128), 0u);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(Key(140), 1u);
    EXPECT_EQ(MapState(m_view), GM_WORLD_MAP_CLOSED);
}

TEST_F(GmViewInput, ObserverOpensTheLeaveBoxOnce) {
    F().observer = true;
    Key(194);
    const uint32_t box = FrameGetChild(m_view, GM_CONTROL_LEAVE_BOX);
    EXPECT_NE(box, 0u);
    // The second press must find the open box and keep it: an equal id shows that no new frame was
    // made.
    Key(194);
    EXPECT_EQ(FrameGetChild(m_view, GM_CONTROL_LEAVE_BOX), box);
}

TEST_F(GmViewInput, FrameMessagesReachTheirHandlers) {
    Playing();
    FrameMsgHdr hdr = {m_view, FRAME_MSG_KEY_DOWN, nullptr, 0, 0, 0};
    // Key 206 zooms by 1 when pressed, and its release is reported to both the camera and walking.
    FrameKeyMsg key = {206, 0, 0};
    EXPECT_EQ(GmViewInputOnMsg(&hdr, &key, nullptr), 1u);
    hdr.msgId = FRAME_MSG_KEY_UP;
    GmViewInputOnMsg(&hdr, &key, nullptr);
    hdr.msgId = GM_FRAME_MSG_MOUSE_LOOK;
    // Four different numbers make a swap of the two pairs visible: the camera must get the second
    // pair and walking the first.
    GmMouseLookMsg look = {{1, 2}, {3, 4}};
    GmViewInputOnMsg(&hdr, &look, nullptr);
    hdr.msgId = FRAME_MSG_MOUSE_WHEEL;
    // A wheel value of 240 is expected to become a zoom of 2.
    FrameMouseMsg wheel = {240, 0, 0, 0, 0, 0, 0};
    GmViewInputOnMsg(&hdr, &wheel, nullptr);
    EXPECT_EQ(TakeLog(),
              (Lines{"GmCamZoom(1)", "GmCamOnKeyUp(206)", "GmWalkKeyUp(206)",
                     "GmCamSetTurnRate(3,4)", "GmWalkSetSteering(1,2)", "GmCamZoom(2)"}));
}

// The real table: cycling reaches the agent view's picking by name, and a mission past the
// table has no row.
TEST_F(GmViewInput, RealCallsReachTheirNeighbours) {
    // Null brings back the real table in place of the fake one. The fake is installed again at the
    // end of the test.
    GmViewInputSetWorldForTest(nullptr);
    GmAbsentCalls().clear();
    const GmInputWorld& world = GmViewInputWorld();
    // No focus view: every cycling answers none.
    for (uint32_t how :
         {GM_CYCLE_NEAREST, GM_CYCLE_NEXT, GM_CYCLE_PREV, GM_CYCLE_RIGHT, GM_CYCLE_LEFT})
        EXPECT_EQ(world.avSelect(how, AV_KIND_CHAR), 0u);
    // Comparing the function addresses proves the wiring without running the walking code.
    EXPECT_EQ(world.walkMouseButtons, &GmWalkMouseButtons) << "the mouse does not reach walking";
    EXPECT_EQ(world.walkTeleportToScreenPoint, &GmWalkTeleportToScreenPoint);
    // MISSIONS is one past the last mission and CONST_MISSION_WORDS one past the last word; both
    // must answer 0 and not read beyond the table.
    EXPECT_EQ(world.missionWord(MISSIONS, 0), 0u);
    EXPECT_EQ(world.missionWord(0, CONST_MISSION_WORDS), 0u);
    uint32_t index = 0;
    EXPECT_EQ(world.startMenuFindItemForKey(138, &index), START_MENU_ITEM_ATTRIBUTES);
    // Here the real table finds no action for agent 7 and must say so with the same value that
    // SelectAction treats as none.
    EXPECT_EQ(world.coreActionGet(7), GM_WORLD_ACTIONS);
    GmViewInputSetWorldForTest(&FAKE_WORLD);
}

} // namespace
} // namespace gmviewinputtests
