/*
 * Drives the game view through a test kit that enters a mission, advances simulated time and lists
 * the view's child windows. The tests check which windows are built for players and observers, how
 * the reasons for hiding a window combine, and how layout, preferences and timers change them.
 * Others record the steps of a frame, read the log or capture pixels from a software device. The
 * view's state is module-level, so tests that enter several situations in a loop destroy the view
 * before entering the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/logtest.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmatrix.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/pref/prefapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/game/agenttext/atbase.h"
#include "hv/ui/game/camera/gmwalk.h"
#include "hv/ui/game/notice/gmlabel.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/uimarkup.h"

namespace gmview_test {

namespace {

using gmtestkit::Entry;
using gmtestkit::GmViewEventContextTest;
using gmtestkit::GmViewTest;

// Reduces the children to their codes, so that comparisons ignore creation order. Two children
// with the same code count once.
std::set<uint32_t> Codes(const std::vector<gmtestkit::Listed>& children) {
    std::set<uint32_t> codes;
    for (const gmtestkit::Listed& c : children)
        codes.insert(c.code);
    return codes;
}

// Returns the first match as a pointer into the caller's vector, so the vector must outlive it.
// Null means that no child has the code.
const gmtestkit::Listed* Find(const std::vector<gmtestkit::Listed>& children, uint32_t code) {
    for (const gmtestkit::Listed& c : children)
        if (c.code == code)
            return &c;
    return nullptr;
}

// Looks for a mission whose first word is 5. The caller checks that the id is below MISSIONS
// before using it.
uint32_t ChapterFiveMission() {
    return gmtestkit::MissionWhere([](const uint32_t* words) { return words[0] == 5; });
}

// Picks a mission that triggers none of the view's special cases: not the chapter of the helper
// above, labels allowed, help guide allowed and no reflections. Tests that use it then depend on
// the map kind and the entry alone.
uint32_t PlainMission() {
    return gmtestkit::MissionWhere([](const uint32_t* words) {
        return words[0] != 5 && words[3] != 4 && words[3] != 14 && words[10] == 0 &&
               !(words[4] & 0x20000);
    });
}

// What every view shows, for a player and for an observer.
const std::set<uint32_t> COMMON = {1, 12, 14, 15, 77, 85, 94, 96, 102, 110, 111};
// Added to the common set for a player. Child 0, the district window and the weapon bar depend on
// the mission and map, so the cases add them one by one.
const std::set<uint32_t> PLAYER = {11, 13, 75, 79, 84, 92, 93, 95, 101, 103, 104, 108, 109, 112};
const std::set<uint32_t> OBSERVER = {86, 88};

// Takes the first set by value and extends that copy, so the constant sets stay as they are and
// calls can be nested.
std::set<uint32_t> Join(std::set<uint32_t> a, const std::set<uint32_t>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

TEST_F(GmViewTest, CreationBuildsTheHudOfItsSituation) {
    const uint32_t plain = PlainMission(), chapterFive = ChapterFiveMission();
    ASSERT_LT(plain, MISSIONS);
    ASSERT_LT(chapterFive, MISSIONS);
    struct Case {
        const char* name;
        // In order: observer, map kind, mission, district, player id and connect flags. The later
        // fields may be left out.
        Entry entry;
        std::set<uint32_t> codes;
    } cases[] = {
        // Child 0: the arrival label, in outposts and on maps of the announced kinds.
        {"player in an outpost",
         {false, MISSION_MAP_OUTPOST, plain},
         Join(Join(COMMON, PLAYER), {0, 113})},
        {"player with a district",
         {false, MISSION_MAP_OUTPOST, plain, 2},
         Join(Join(COMMON, PLAYER), {0, 76, 113})},
        {"district in a game map",
         {false, MISSION_MAP_GAME, plain, 2},
         Join(Join(COMMON, PLAYER), {113})},
        {"chapter five outpost",
         {false, MISSION_MAP_OUTPOST, chapterFive},
         Join(Join(COMMON, PLAYER), {0, 113})},
        {"chapter five game map",
         {false, MISSION_MAP_GAME, chapterFive},
         Join(Join(COMMON, PLAYER), {0})},
        {"observer", {true, MISSION_MAP_GAME, plain}, Join(COMMON, OBSERVER)},
    };
    // Each case starts from a destroyed view. The frame getter is checked on both sides, so a view
    // that fails to clear its state is caught before the next entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Enter(c.entry));
        EXPECT_EQ(Codes(ListChildren()), c.codes);
        EXPECT_EQ(GmViewGetFrame(), m_view);
        FrameDestroy(m_view);
        EXPECT_EQ(GmViewGetFrame(), 0u);
    }
}

// Pins down the table the HUD is built from. The entry has a district, so that the district window
// exists and can be checked with the rest.
TEST_F(GmViewTest, HudWindowsHaveTheirNamesTitlesStylesAndDepths) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission(), 2}));
    struct Case {
        uint32_t code;
        const char16_t* name; // null: none
        uint32_t styles;
        int32_t depth;
        uint32_t title; // 0: none
    } cases[] = {
        {1, nullptr, 0x80, 5, 0},
        {11, u"Bundle", 0, 2, 734},
        {12, u"Chat", 0, 0, 845},
        {13, u"Compass", 0, -1, 735},
        {14, u"DamageMonitor", 0, 1, 51742},
        {15, u"StClock", 0x800, 9, 78872},
        {75, u"Effects", 0x1000, -2, 737},
        {76, u"District", 0x2000, 0, 736},
        {77, u"DnStat", 0, 0, 57883},
        {79, u"LevelProgress", 0, 0, 739},
        {84, u"MissionProgress", 0, 0, 742},
        {85, u"MissionStatus", 0, 4, 59866},
        {92, u"NpcDialogue1", 0, 0, 731},
        {93, u"NpcDialogue2", 0, 0, 732},
        {94, u"Blurb", 0, 0, 733},
        {95, u"Hint", 0, 0, 741},
        {96, u"NotifyText", 0, 0, 51771},
        {101, u"SkillBar", 0xE000, 0, 745},
        {102, u"SkillMonitor", 0, 1, 746},
        {103, u"SkillUpkeep", 0x3000, 0, 748},
        {104, u"SkillWarmup", 0, 1, 747},
        {108, u"StatEnergy", 0x92000, 1, 738},
        {109, u"StatHealth", 0xA2000, 1, 740},
        {110, u"StartMenuBar", 0x38020, 7, 749}, // the bar adds its check-box styles
        {111, u"Target", 0, 0, 750},
        {112, u"BtnTrade", 0x20000, 0, 39368},
        {113, u"WeaponBar", 0, 0, 752},
    };
    const std::vector<gmtestkit::Listed> children = ListChildren();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const gmtestkit::Listed* child = Find(children, c.code);
        ASSERT_TRUE(child);
        if (c.name) {
            EXPECT_TRUE(FrameIsNamed(Child(c.code), c.name));
        }
        // The hidden bit is masked out because visibility depends on the situation and is checked
        // separately; the remaining styles must match exactly.
        EXPECT_EQ(child->styles & ~FRAME_STYLE_HIDDEN, c.styles);
        EXPECT_EQ(child->depth, c.depth);
        if (c.title) {
            // The expected title is the coded text between square brackets. A title of 0 in the
            // table means that none is checked.
            EXPECT_EQ(child->title, u"[" + std::u16string(TextEncode(c.title)) + u"]");
        }
    }
    // The trade button waits for a player target.
    EXPECT_FALSE(Find(children, 112)->shown);
    // Hidden for the state reason alone is not required here; the test asks that this bit be among
    // the reasons.
    EXPECT_TRUE(GmViewGetState().hiddenBits[112] & (1u << GM_SHOW_STATE));
}

// The stored close time lies exactly the grace period before the simulated start, so a trade
// counts as long closed on arrival.
TEST_F(GmViewTest, ResetStateStartsTheTradeGraceInThePast) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    EXPECT_EQ(GmViewGetState().lastTradeCloseMs, gmtestkit::SIM_START_MS - 7500);
    EXPECT_EQ(GmViewGetState().vendorAgent, 0u);
    // Also shows that the kit's clock is the one the view reads: 500 ms of frames move TimeGetMs
    // by 500.
    Advance(500);
    EXPECT_EQ(TimeGetMs(), gmtestkit::SIM_START_MS + 500);
}

// The outpost value in the table above is 0xE000. A game map gives 0xC000, so the bit 0x2000 is
// the part that follows the map kind.
TEST_F(GmViewTest, SkillBarStyleFollowsTheMapKind) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME, PlainMission()}));
    EXPECT_EQ(FrameLookup(Child(101))->styles, 0xC000u);
}

TEST_F(GmViewTest, StartingHiddenHidesTheInterfaceAndRaisesTheScore) {
    // The last two values are player id 3 and connect flags 1, whose bit 0 makes the view start
    // with its interface hidden.
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission(), 0, 3, 1}));
    const GmViewState& state = GmViewGetState();
    // The two bits set in the hidden branch of ShowInterface. The test for a shown map expects
    // both to be clear.
    EXPECT_EQ(state.flags & 0x40020u, 0x40020u);
    EXPECT_EQ(FrameLookup(Child(1))->styles, 0x1080u);
    for (const gmtestkit::Listed& c : ListChildren()) {
        SCOPED_TRACE(c.code);
        // The range that the interface show type covers. Children outside it, such as the
        // cinematic effects with code 1, keep their visibility.
        if (c.code >= 10 && c.code <= 133) {
            EXPECT_FALSE(c.shown);
            EXPECT_TRUE(state.hiddenBits[c.code] & (1u << GM_SHOW_INTERFACE));
        }
    }
    EXPECT_TRUE(FrameIsShown(Child(1))) << "the cinematic effects stay";
    // Nothing announces the map while the interface waits.
    const std::vector<std::string> calls = TakeAbsentCalls();
    // No label may exist yet, and the labels-made flag must stay clear so that they can still be
    // made when the interface appears.
    EXPECT_EQ(GmLabelLiveCount(), 0u);
    EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_LABELS_MADE) << "no match display yet";
}

TEST_F(GmViewTest, ShownMapAnnouncesItselfAndPlayersWalk) {
    // Player id 42 is an arbitrary value that has to come back from the walk module below, which
    // shows that the id was passed through.
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission(), 0, 42}));
    EXPECT_EQ(GmLabelLiveCount(), 1u) << "the arrival label";
    EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_LABELS_MADE) << "the match display was asked for";
    EXPECT_TRUE(AtBackgroundMaterial(false)) << "the agent texts started";
    EXPECT_EQ(GmWalkGetPlayerId(), 42u) << "the player does not walk";
    EXPECT_EQ(GmViewGetState().flags & 0x40020u, 0u);
}

// The same player id as in the test before, but as an observer. The walk module must keep 0, so
// the id alone is not enough to start walking.
TEST_F(GmViewTest, ObserversDoNotWalk) {
    ASSERT_TRUE(Enter({true, MISSION_MAP_GAME, PlainMission(), 0, 42}));
    EXPECT_EQ(GmWalkGetPlayerId(), 0u) << "an observer walks";
    // With the overview preference off, GmViewResetState tells the server so exactly once.
    EXPECT_EQ(SentChar(CHAR_CLI_MSG30).size(), 1u) << "the overview camera stays off";
}

// Visibility is kept as one bit per show type, and a child is shown when no bit is left. Hiding
// for two reasons sets two bits, and clearing the first leaves the child hidden until the second
// is cleared too.
TEST_F(GmViewTest, ChildHiddenByTwoShowTypesWaitsForBoth) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    const uint32_t chat = Child(GM_CONTROL_CHAT);
    // Clears the customize bit first, so the steps begin with a visible chat whatever the stored
    // preference says.
    GmViewShowControl(m_view, GM_CONTROL_CHAT, true, GM_SHOW_CUSTOMIZE);
    ASSERT_TRUE(FrameIsShown(chat));
    struct Step {
        uint32_t type;
        bool show;
        bool shown;
    } steps[] = {
        {GM_SHOW_INTERFACE, false, false}, {GM_SHOW_CUSTOMIZE, false, false},
        {GM_SHOW_INTERFACE, true, false},  {GM_SHOW_INTERFACE, true, false},
        {GM_SHOW_CUSTOMIZE, true, true},
    };
    for (const Step& s : steps) {
        GmViewShowControl(m_view, GM_CONTROL_CHAT, s.show, s.type);
        EXPECT_EQ(FrameIsShown(chat) != 0, s.shown) << "type " << s.type << " show " << s.show;
    }
    // A child made later takes the bits kept for its code.
    GmViewShowControl(m_view, GM_CONTROL_BOOK, false, GM_SHOW_WORLD_MAP);
    // The book has no frame yet, but its code already carries the reason. The value must be that
    // one bit, with no other reason mixed in.
    EXPECT_EQ(GmViewGetState().hiddenBits[GM_CONTROL_BOOK], 1u << GM_SHOW_WORLD_MAP);
}

// Compares the bit of every code with the expected range, so a range that is one too long or too
// short fails at its edge. The world map's range is narrower at both ends than the interface's.
TEST_F(GmViewTest, ShowAllCoversItsRangeOfCodes) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    struct Case {
        uint32_t type;
        uint32_t first, last;
    } cases[] = {{GM_SHOW_INTERFACE, 10, 133}, {GM_SHOW_WORLD_MAP, 11, 131}};
    for (const Case& c : cases) {
        GmViewShowAll(m_view, c.type, false);
        const GmViewState& state = GmViewGetState();
        for (uint32_t code = 0; code < GM_CONTROL_DIRECTLY_MAPPED_TERM; ++code)
            EXPECT_EQ((state.hiddenBits[code] >> c.type) & 1, code >= c.first && code <= c.last)
                << "type " << c.type << " code " << code;
        // Clears the bits again, so the next show type starts from a visible interface.
        GmViewShowAll(m_view, c.type, true);
    }
}

// An observer's spawned party windows follow the main party window's visibility.
TEST_F(GmViewTest, ObserversSpawnedPartiesFollowTheMainPartyWindow) {
    ASSERT_TRUE(Enter({true, MISSION_MAP_GAME, PlainMission()}));
    // Both frames carry the same code, so a lookup by code alone would reach one of them; the test
    // needs both to follow the main window.
    const uint32_t spawned[2] = {MakeSized(m_view, GM_CONTROL_PARTY_SPAWNED, 100, 100),
                                 MakeSized(m_view, GM_CONTROL_PARTY_SPAWNED, 100, 100)};
    struct Step {
        bool mainHiddenByState;
        uint32_t type;
        bool show;
        bool shown;
    } steps[] = {
        {true, GM_SHOW_INTERFACE, true, false},
        {false, GM_SHOW_INTERFACE, false, false},
        {false, GM_SHOW_WORLD_MAP, true, false}, // still hidden with the interface
        {false, GM_SHOW_INTERFACE, true, true},
    };
    for (const Step& s : steps) {
        // Sets the main window's own reason first. The call to GmViewShowAll after it is what
        // brings the spawned windows in line.
        GmViewShowControl(m_view, GM_CONTROL_PARTY_MAIN, !s.mainHiddenByState, GM_SHOW_STATE);
        GmViewShowAll(m_view, s.type, s.show);
        for (uint32_t party : spawned)
            EXPECT_EQ(FrameIsShown(party) != 0, s.shown) << "type " << s.type << " show " << s.show;
    }
}

using GmViewDeathTest = GmViewTest;

// Uses the first value outside each table: code 134, show type 4 and entry 26 of a player's 26.
// Show type 3 is valid for a single control but has no range for showing all. The last call passes
// an agent of 0x1000000, which needs more than 24 bits.
TEST_F(GmViewDeathTest, ShowingOutsideTheTablesIsFatal) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    EXPECT_DEATH(GmViewShowControl(m_view, 134, true, 0),
                 "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    EXPECT_DEATH(GmViewShowControl(m_view, 12, true, 4), "showType < SHOW_TYPES");
    EXPECT_DEATH(GmViewShowAll(m_view, 3, true), "No valid case");
    EXPECT_DEATH(GmViewApplyCustomization(m_view, 26), "customizeIndex < create.codeCount");
    EXPECT_DEATH(GmViewRangeCode(0x3000000, 0x1000000), "code >= rangeBegin");
}

TEST_F(GmViewTest, RangeCodesAddTheAgent) {
    // A range start and an agent add up to one child code: 0x3000000 + 0x1234 = 0x3001234.
    EXPECT_EQ(GmViewRangeCode(GM_CONTROL_RANGE_NAME, 0x1234), 0x3001234u);
}

// Asks for the windows as the options screen would, by broadcast, and checks both ends of the list
// together with its length. A shifted or missing entry then shows at the last index.
TEST_F(GmViewTest, CustomizationListsThePlayersOrTheObserversWindows) {
    struct Case {
        bool observer;
        uint32_t count;
        uint32_t firstCode, lastCode;
        unsigned firstPref, lastPref;
        // Positions in the list, not control codes. For a player, position 0 is the bundle window
        // with code 11.
        std::vector<uint32_t> unlisted; // always shown
    } cases[] = {
        {false, 26, 11, 113, 3, 34, {0, 10, 20}},
        {true, 9, 12, 111, 5, 32, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.observer ? "observer" : "player");
        ASSERT_TRUE(Enter({c.observer, MISSION_MAP_GAME, PlainMission()}));
        GmWindowsRecord record = {};
        // The view answers by filling the out record; there is no argument to pass. The record
        // starts as zeros, so a view that failed to answer would show up as a count of 0.
        FrameBroadcastMsg(GM_MSG_GET_WINDOWS, nullptr, &record);
        EXPECT_EQ(record.hostFrame, m_view);
        ASSERT_EQ(record.count, c.count);
        EXPECT_EQ(record.childCodes[0], c.firstCode);
        EXPECT_EQ(record.childCodes[c.count - 1], c.lastCode);
        EXPECT_EQ(record.prefs[0], c.firstPref);
        EXPECT_EQ(record.prefs[c.count - 1], c.lastPref);
        EXPECT_EQ(record.firstPlaceCode, 135u);
        std::vector<uint32_t> unlisted;
        // Collects the positions in list order, so the comparison with the expected vector checks
        // both which entries are marked and that no others are.
        for (uint32_t i = 0; i < record.count; ++i)
            if (record.flags[i] & GM_WINDOW_UNLISTED)
                unlisted.push_back(i);
        EXPECT_EQ(unlisted, c.unlisted);
        FrameDestroy(m_view);
    }
}

TEST_F(GmViewTest, WindowPreferenceChangeReappliesItsEntry) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    struct Case {
        uint32_t code;
        unsigned pref;
        bool visible;
        bool shown;
    } cases[] = {
        {GM_CONTROL_CHAT, 4, false, false},
        {GM_CONTROL_CHAT, 4, true, true},
        {GM_CONTROL_BUNDLE, 3, false, true}, // always shown
        {GM_CONTROL_COMPASS, 7, false, false},
    };
    for (const Case& c : cases) {
        PrefWindow record = {};
        PrefGetWindow(c.pref, &record);
        // Changes the visible bit alone and keeps the rest of the stored record, so that placement
        // has no part in this half of the test.
        record.flags =
            c.visible ? record.flags | PREF_WINDOW_VISIBLE : record.flags & ~PREF_WINDOW_VISIBLE;
        // The record is stored first and the message sent by hand afterwards. The view is told
        // which preference changed and has to find the new value in the store.
        PrefSetWindowInner(c.pref, record, false);
        const PrefMsgWindow change = {c.pref, &record}; // as the preferences broadcast it
        FrameBroadcastMsg(PREF_MSG_WINDOW_CHANGED, &change, nullptr);
        EXPECT_EQ(FrameIsShown(Child(c.code)) != 0, c.shown) << "code " << c.code;
    }
    // A window the player placed goes where its record says.
    PrefWindow record = {};
    PrefGetWindow(4, &record);
    record.flags |= 0x2 | 0x4; // by its first horizontal and vertical edges
    record.place[0] = 40;
    record.place[1] = 60;
    record.place[2] = 400;
    record.place[3] = 300;
    PrefSetWindowInner(4, record, false);
    const PrefMsgWindow change = {4, &record};
    FrameBroadcastMsg(PREF_MSG_WINDOW_CHANGED, &change, nullptr);
    FramePlacement expected = {}, placed = {};
    // The expected placement comes from the same conversion the preferences offer, so the test
    // checks that the record reaches the window and not how its numbers are computed.
    PrefWindowToPlacement(record, &expected);
    FrameGetPlacement(Child(GM_CONTROL_CHAT), &placed);
    EXPECT_EQ(placed.flags, expected.flags);
    EXPECT_EQ(placed.a, expected.a);
    EXPECT_EQ(placed.d, expected.d);
}

// A window the player moved reports its placement through the view, which saves it in the
// window's own record; a frame the view does not hold, and a report without a frame, change
// no record.
TEST_F(GmViewEventContextTest, APlacedWindowSavesItsRecordThroughTheView) {
    // The fixture supplies the event context as well, since the report travels as a game event.
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    // The party window stands in for itself: the view saves by the child's code.
    constexpr unsigned DIALOG_PREF = 72; // the party window's record
    // Made by hand without a procedure. The save depends on the frame's parent and code, so an
    // empty window is enough.
    const uint32_t dialog = FrameCreate(m_view, 0, GM_CONTROL_PARTY_MAIN, nullptr, 0, u"Party");
    ASSERT_NE(dialog, 0u);
    const FramePlacement moved = {FRAME_PLACE_LEFT | FRAME_PLACE_UPPER, 30, 40, 230, 41};
    FrameSetPlacement(dialog, &moved);
    // A copy of every record before the report, so that a write to the wrong preference can be
    // found afterwards.
    PrefWindow before[PREF_WINDOWS];
    for (unsigned p = 0; p < PREF_WINDOWS; ++p)
        PrefGetWindow(p, &before[p]);
    // The argument is the address of the frame id, which is how the view's handler reads it.
    FrameBroadcastMsg(UI_MSG_WINDOW_PLACED, &dialog, nullptr);
    PrefWindow expected, saved;
    PrefBuildWindow(DIALOG_PREF, moved, &expected);
    PrefGetWindow(DIALOG_PREF, &saved);
    EXPECT_TRUE(PrefWindowEqual(saved, expected));
    EXPECT_EQ(saved.place[0], 30);
    // Compares the other records with the copies taken before. The party window's own is left out
    // because it was meant to change.
    for (unsigned p = 0; p < PREF_WINDOWS; ++p) {
        PrefWindow now;
        PrefGetWindow(p, &now);
        if (p != DIALOG_PREF) {
            EXPECT_TRUE(PrefWindowEqual(now, before[p])) << "pref " << p;
        }
    }

    // Made beside the view, not inside it, but with the same child code. A handler that looked at
    // the code alone would save it over the real window's record.
    const uint32_t stranger =
        FrameCreate(FrameGetParent(m_view), 0, GM_CONTROL_PARTY_MAIN, nullptr, 0, u"Stranger");
    const FramePlacement elsewhere = {FRAME_PLACE_LEFT | FRAME_PLACE_UPPER, 1, 2, 3, 4};
    FrameSetPlacement(stranger, &elsewhere);
    FrameBroadcastMsg(UI_MSG_WINDOW_PLACED, &stranger, nullptr);
    // A report with no argument must be ignored without reading through the null pointer.
    FrameBroadcastMsg(UI_MSG_WINDOW_PLACED, nullptr, nullptr);
    PrefGetWindow(DIALOG_PREF, &saved);
    EXPECT_TRUE(PrefWindowEqual(saved, expected)) << "only the view's own windows are saved";
}

// A function-local static, built on first use. It is shared by the tests in this file, so the
// fixture empties it before each one.
std::vector<GmViewStep>& Steps() {
    static std::vector<GmViewStep> s_steps;
    return s_steps;
}

// A plain function, since the step trace takes a function pointer and cannot carry captured state;
// that is why the steps go to the shared vector.
void RecordStep(GmViewStep step) {
    Steps().push_back(step);
}

// Records the view's steps and collects log lines for the length of a test. Both hooks are global,
// so they are set after the base fixture is ready and taken back before it is torn down.
class GmViewFrameTest : public GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        Steps().clear();
        GmViewSetStepTrace(RecordStep);
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        // Removed before the base teardown, so steps run while the view is being destroyed are no
        // longer recorded.
        GmViewSetStepTrace(nullptr);
        LogQueueClose(m_log);
        GmViewTest::TearDown();
    }
    // Draining empties the queue, so each call counts the lines logged since the last one. Calling
    // it twice in a row gives 0 the second time.
    unsigned Logged(const std::string& text) {
        const std::vector<std::string> lines = LogTestDrain(m_log);
        return unsigned(std::count(lines.begin(), lines.end(), text));
    }
    LogQueue* m_log = nullptr;
};

TEST_F(GmViewFrameTest, OneFrameRunsTickPreRenderAndRenderInOrder) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0};
    // Without a placed camera the view skips the camera and scene steps, and the expected list
    // would be much shorter.
    PlaceCamera(eye, target, 1.0f);
    // Drops whatever was recorded while entering and placing, so the list holds a single frame.
    Steps().clear();
    Advance();
    using S = GmViewStep;
    // The order is part of what is tested. The hover pick appears because the first render is one
    // of those that pick.
    const std::vector<GmViewStep> expected = {
        S::TickWalk,     S::TickAgents,  S::TickMissionClock, S::DownloadPump,  S::QueueFlush,
        S::CameraUpdate, S::CameraApply, S::AgentCamera,      S::AgentTexts,    S::PersonNotices,
        S::Random,       S::ModelTime,   S::MapUpdate,        S::CollectModels, S::HoverPick,
        S::Reflection,   S::MapDraw,     S::PostProcess,
    };
    EXPECT_EQ(Steps(), expected);
}

// The scene is post-processed unless the score summary waits over a hidden interface or the
// full-screen world map covers it.
TEST_F(GmViewFrameTest, CustomDrawSkipsPostProcessingUnderTheScoreAndTheWorldMap) {
    // The last two fields set the full-screen flag and a hidden bit of the world map separately. A
    // map that is full but hidden covers nothing, so the scene is processed again in the last
    // case.
    struct Case {
        const char* name;
        uint32_t connectFlags;
        bool worldMapFull;
        bool worldMapHidden;
        bool processed;
    } cases[] = {
        {"plain", 0, false, false, true},
        {"started hidden", 1, false, false, false},
        {"world map full", 0, true, false, false},
        {"world map full but hidden", 0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission(), 0, 3, c.connectFlags}));
        GmViewState& state = GmViewGetState();
        // Sets the flag directly instead of firing the timer, so no world map frame is needed.
        if (c.worldMapFull)
            state.flags |= GM_VIEW_WORLD_MAP_FULL;
        // A single hidden reason is enough to count as hidden. Writing 0 in the other cases clears
        // whatever the code held before.
        state.hiddenBits[GM_CONTROL_WORLD_MAP] = c.worldMapHidden ? 1 : 0;
        Steps().clear();
        Advance();
        EXPECT_EQ(std::count(Steps().begin(), Steps().end(), GmViewStep::PostProcess),
                  c.processed ? 1 : 0);
        FrameDestroy(m_view);
    }
}

TEST_F(GmViewFrameTest, MisclicksDecayWithTheTicksButNotBelowZero) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    GmViewState& state = GmViewGetState();
    // A small start value, so that one short tick leaves part of it and the ten longer ones use it
    // up.
    state.misclickCount = 0.1f;
    Advance(40); // the tick's elapsed time is the frame system's smoothed one
    EXPECT_GT(state.misclickCount, 0.0f);
    EXPECT_LT(state.misclickCount, 0.1f);
    for (int frame = 0; frame < 10; ++frame)
        Advance(100);
    // Compared exactly with 0: the decay must stop there and not leave a small negative rest.
    EXPECT_EQ(state.misclickCount, 0.0f);
}

// On the demo map a placed camera's frames hand the terrain's models to post-processing.
TEST_F(GmViewFrameTest, OnTheDemoMapTheSceneIsDrawn) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME, PlainMission()}));
    const float eye[3] = {0, 0, -1100}, target[3] = {900, 900, -200};
    PlaceCamera(eye, target, 1.0f);
    // Static because the trace below must be a lambda without captures to convert to a function
    // pointer.
    static uint32_t s_models = 0;
    // Replaces the fixture's recorder for this test. The count is read at post-processing, when
    // the frame's models have been collected.
    GmViewSetStepTrace([](GmViewStep step) {
        if (step == GmViewStep::PostProcess)
            s_models = GmViewGetState().drawList.Count();
    });
    // Thirty frames of 33 ms, about a second, which gives the map time to bring in its models.
    for (int frame = 0; frame < 30; ++frame)
        Advance(33);
    EXPECT_GT(s_models, 0u);
}

// Nine renders pick on the first, fifth and ninth, which makes 3. Counting the map draws beside
// them proves that all nine frames did render.
TEST_F(GmViewFrameTest, HoverIsPickedEveryFourthRender) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0};
    PlaceCamera(eye, target, 1.0f);
    for (int frame = 0; frame < 9; ++frame)
        Advance();
    EXPECT_EQ(std::count(Steps().begin(), Steps().end(), GmViewStep::HoverPick), 3);
    EXPECT_EQ(std::count(Steps().begin(), Steps().end(), GmViewStep::MapDraw), 9);
}

// The camera has no view until a controller placed it: the frames before that run without
// applying one (the projection needs a field of view), and build no scene through whatever
// projection drew last (the map's visibility would be culled through it).
TEST_F(GmViewFrameTest, UnplacedCameraIsNotApplied) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    // Three frames without a camera. The steps that do not need one must still run three times,
    // while the camera and scene steps must not run at all.
    for (int frame = 0; frame < 3; ++frame)
        Advance();
    EXPECT_EQ(std::count(Steps().begin(), Steps().end(), GmViewStep::CameraApply), 0);
    EXPECT_EQ(std::count(Steps().begin(), Steps().end(), GmViewStep::AgentCamera), 3);
    EXPECT_EQ(std::count(Steps().begin(), Steps().end(), GmViewStep::ModelTime), 3);
    for (GmViewStep scene : {GmViewStep::MapUpdate, GmViewStep::CollectModels,
                             GmViewStep::HoverPick, GmViewStep::MapDraw})
        EXPECT_EQ(std::count(Steps().begin(), Steps().end(), scene), 0)
            << "an unplaced camera's frame built the scene (step " << int(scene) << ")";
}

TEST_F(GmViewFrameTest, PreRenderWritesAFreshRandomNumber) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    FrameUpdateMsg msg = {0.016f, 0.016f, nullptr};
    // Starts with all bits set, so a high word of 0 afterwards proves that the full 64 bits were
    // written and not just the lower half.
    uint64_t value = ~0ull;
    msg.extra = &value;
    IFrameSend(m_view, FRAME_MSG_UPDATE, &msg, nullptr);
    EXPECT_EQ(value >> 32, 0u) << "the high word is 0";
}

TEST_F(GmViewFrameTest, FarCameraLogsItsFrustumOnceAndDrawsWithIdentity) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    // Empties the queue after entering, so messages from creation are not counted in the first
    // case.
    LogTestDrain(m_log);
    struct Case {
        float eye[3];
        bool valid;
    } cases[] = {
        {{0, -500, -300}, true},
        {{5000000, 0, -300}, false},
    };
    const float target[3] = {0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valid ? "near" : "far");
        // Applies the same camera three times. The bad frustum must be logged once and not three
        // times, because the check is repeated only after a move.
        for (int call = 0; call < 3; ++call)
            GmViewApplyCamera(m_view, c.eye, target, 1.0f);
        const GrMatrix* view = GrTransformGetCurrent(GR_TRANSFORM_VIEW);
        // Tests the diagonal and the translation column, which is enough to tell the identity from
        // a look-at built from these eyes.
        const bool identity = view->m[0][0] == 1 && view->m[1][1] == 1 && view->m[2][2] == 1 &&
                              view->m[0][3] == 0 && view->m[1][3] == 0 && view->m[2][3] == 0;
        EXPECT_EQ(identity, !c.valid);
        // The check runs again only when the camera moves.
        EXPECT_EQ(Logged("Invalid frustum:"), c.valid ? 0u : 1u);
    }
}

TEST_F(GmViewFrameTest, MessagesReapplyAPlacedCamera) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    // The far eye is used because its failed check leaves a log line, which is the visible sign
    // that the camera was applied.
    const float far[3] = {5000000, 0, -300}, target[3] = {0, 0, 0};
    PlaceCamera(far, target, 1.0f);
    LogTestDrain(m_log);
    // The id does not matter here: GmViewProc applies the camera before it looks at which message
    // arrived.
    FrameSendMsg(m_view, 70, nullptr, nullptr);
    EXPECT_EQ(Logged("Invalid frustum:"), 1u);
    PlaceCamera(target, target, 1.0f); // eye on its target: nothing to apply
    FrameSendMsg(m_view, 70, nullptr, nullptr);
    // The line before drained the log, so 0 means that this message applied nothing.
    EXPECT_EQ(Logged("Invalid frustum:"), 0u);
}

TEST_F(GmViewTest, LayoutPlacesTheScoreSummaryOverTheHud) {
    struct Case {
        uint32_t connectFlags;
        float bottom;
    } cases[] = {{0, 768 - 95}, {1, 768 - 195}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectFlags);
        ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission(), 0, 3, c.connectFlags}));
        // The summary is made after the view was laid out, so the layout has to be invalidated and
        // run again before its place can be checked.
        const uint32_t score = MakeSized(m_view, GM_CONTROL_SCORE_SUMMARY, 300, 120);
        FrameInvalidateLayout(m_view);
        Advance();
        FramePoint pos = {}, size = {}, parent = {};
        FrameGetRect(score, &pos, &size, &parent, nullptr);
        // The measured size comes from the frame itself, so the test follows the centring rule
        // without fixing the width.
        EXPECT_FLOAT_EQ(pos.x, (1024 - size.x) * 0.5f);
        EXPECT_FLOAT_EQ(pos.y, c.bottom - size.y);
        float width = 0, height = 0;
        GmViewGetSize(&width, &height);
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
        FrameDestroy(m_view);
        // The size is cleared on destruction, so code that asks between two views gets 0 and not
        // the old view's size.
        GmViewGetSize(&width, &height);
        EXPECT_EQ(width, 0) << "no size after destruction";
    }
}

TEST_F(GmViewTest, TimersFadeTheErrorLineAndFillTheScreenWithTheWorldMap) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    const uint32_t error = MakeSized(m_view, GM_CONTROL_ERROR_TEXT, 200, 20);
    // The timer message is sent directly, which skips the wait before the fade and tests the
    // reaction alone.
    FrameMsgTimer fade = {GM_TIMER_ERROR_FADE, 0};
    IFrameSend(m_view, FRAME_MSG_TIMER, &fade, nullptr);
    // A hundred frames of 20 ms make 2 seconds, longer than the fade of 1.5 seconds.
    for (int frame = 0; frame < 100; ++frame)
        Advance(20);
    EXPECT_LT(FrameGetOpacity(error), 0.01f);

    const uint32_t worldMap = MakeSized(m_view, GM_CONTROL_WORLD_MAP, 1024, 768);
    // Unlike the error line's timer, this one needs its child, so the world map is made first.
    FrameMsgTimer full = {GM_TIMER_WORLD_MAP_FULL, 0};
    IFrameSend(m_view, FRAME_MSG_TIMER, &full, nullptr);
    EXPECT_EQ(FrameGetUserData(worldMap), uint32_t(GM_WORLD_MAP_FULL));
    EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_WORLD_MAP_FULL);
    EXPECT_FALSE(FrameIsShown(Child(GM_CONTROL_CHAT)));
    EXPECT_TRUE(FrameIsShown(worldMap)) << "the world map itself stays";
    // Destroying the view must clear the full-screen flag, since the world map it described goes
    // with it.
    FrameDestroy(m_view);
    EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_WORLD_MAP_FULL)
        << "a full-screen world map outlived its view: dialogs opened later stay hidden";
}

// No world map is made here, so the timer's precondition fails and the assertion names the missing
// frame.
TEST_F(GmViewDeathTest, FullScreenTimerNeedsTheWorldMap) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    FrameMsgTimer full = {GM_TIMER_WORLD_MAP_FULL, 0};
    EXPECT_DEATH(IFrameSend(m_view, FRAME_MSG_TIMER, &full, nullptr), "worldMapFrameId");
}

TEST_F(GmViewTest, DestructionSaysTheViewIsGone) {
    struct Case {
        bool observer;
        bool walkDisabled;
    } cases[] = {{false, true}, {true, true}};
    // Players and observers leave by different paths, with a sound for players alone, but the
    // cleanup checked here must be the same for both.
    for (const Case& c : cases) {
        ASSERT_TRUE(Enter({c.observer, MISSION_MAP_OUTPOST, PlainMission()}));
        TakeAbsentCalls();
        // Cleared just before the destruction, so the count below covers that step and nothing
        // from entering.
        gmtestkit::Broadcasts().clear();
        FrameDestroy(m_view);
        const std::vector<std::string> calls = TakeAbsentCalls();
        EXPECT_EQ(GmWalkGetPlayerId(), 0u) << "walking outlived the view";
        EXPECT_FALSE(AtBackgroundMaterial(false)) << "the agent texts shut down";
        unsigned left = 0;
        for (const gmtestkit::Broadcast& b : gmtestkit::Broadcasts())
            left += b.id == GM_MSG_VIEW_LEFT;
        // Exactly one farewell: none would leave listeners holding a dead view, and two would make
        // them clean up twice.
        EXPECT_EQ(left, 1u);
        EXPECT_EQ(GmViewGetFrame(), 0u);
    }
}

} // namespace

namespace {

// The demo content's "GmView" form places each window the view made inside the playing screen.
TEST_F(GmViewTest, DemoFormPlacesEveryHudWindowOnTheScreen) {
    // The forms must be loaded before entering, because the view applies its form while it is
    // being created.
    ASSERT_NO_FATAL_FAILURE(LoadDemoForms());
    // An outpost with a district, so that the district window is among those the form has to
    // place.
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission(), 2}));
    Advance();
    const std::vector<gmtestkit::Listed> children = ListChildren();
    unsigned placed = 0;
    for (const gmtestkit::Listed& c : children) {
        if (c.code == GM_CONTROL_CINEMATIC_EFFECTS)
            continue; // fills the view
        SCOPED_TRACE(c.code);
        // A width or height of 0 would pass the bounds below, so an unplaced window is caught here
        // first.
        EXPECT_GT(c.rect.x2 - c.rect.x1, 0);
        EXPECT_GT(c.rect.y2 - c.rect.y1, 0);
        EXPECT_GE(c.rect.x1, 0);
        EXPECT_GE(c.rect.y1, 0);
        EXPECT_LE(c.rect.x2, 1024);
        EXPECT_LE(c.rect.y2, 768);
        ++placed;
    }
    // Guards against an empty or short list, for which the loop would pass without checking
    // anything.
    EXPECT_GT(placed, 20u);
    // Placed from the top: the skill bar sits low, the compass high, the chat on the left.
    const gmtestkit::Listed* skillBar = Find(children, GM_CONTROL_SKILL_BAR);
    const gmtestkit::Listed* compass = Find(children, GM_CONTROL_COMPASS);
    const gmtestkit::Listed* chat = Find(children, GM_CONTROL_CHAT);
    ASSERT_TRUE(skillBar && compass && chat);
    // Coordinates grow upwards from the lower left corner, so the smaller y belongs to the lower
    // window.
    EXPECT_LT(skillBar->rect.y1, compass->rect.y1);
    EXPECT_LT(chat->rect.x2, compass->rect.x1);
}

} // namespace

namespace {

// A hero with many unspent points says so on the speech channel; half of its points spent or
// fewer than ten left keep it quiet.
TEST_F(GmViewTest, HeroRemindsOfUnspentAttributePoints) {
    struct Case {
        uint32_t available, total;
        bool says;
    } cases[] = {{10, 18, true}, {10, 20, false}, {9, 0, false}, {12, 30, false}, {40, 40, true}};
    constexpr uint32_t AGENT = 77;
    // Before the server sent the hero's attributes there is nothing to say.
    GmViewHeroAttributeReminder(5, AGENT);
    // Nothing may be posted before the attribute state exists, even though the hero itself is
    // asked about.
    EXPECT_TRUE(gmtestkit::Posts().empty());
    // From here on the agent has a state, so the cases are decided by the point numbers alone.
    CharCliAttribStateAdd(AGENT, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.available) + "/" + std::to_string(c.total));
        CharCliAttribSetPointsAvail(AGENT, c.available);
        CharCliAttribSetPointsTotal(AGENT, c.total);
        // The posts build up across calls, so they are emptied to let each case count its own.
        gmtestkit::Posts().clear();
        GmViewHeroAttributeReminder(5, AGENT);
        ASSERT_EQ(gmtestkit::Posts().size(), c.says ? 1u : 0u);
        if (c.says) {
            EXPECT_EQ(gmtestkit::Posts()[0].channel, 11u);
        }
    }
    // The state belongs to the character client and not to the view, so the test removes it
    // itself.
    CharCliAttribStateRemove(AGENT);
}

} // namespace

namespace {

bool Holds(const std::u16string& text, const std::u16string& part) {
    return text.find(part) != std::u16string::npos;
}

// In a game map a hero without skills or a weapon says so, under the name the player gave it
// (as plain text in the marked-up chat), else under its agent's name.
TEST_F(GmViewTest, HeroesRemindOfMissingSkillsAndWeaponsInGameMaps) {
    // Hero ids and agent ids are kept apart in value, so code that mixes up the two would not find
    // the hero.
    constexpr uint32_t NAMED = 5, PLAIN = 6, NAMED_AGENT = 90, PLAIN_AGENT = 91;
    CharCliHeroDataDesc named = {};
    named.hero = NAMED;
    named.look = 1; // its own look and name
    // Contains markup on purpose. If the name went in unescaped, the literal searched for below
    // would be missing.
    named.name = u"Koss<b>";
    CharCliHeroDataAdd(named);
    CharCliHeroDataDesc plain = {};
    plain.hero = PLAIN;
    CharCliHeroDataAdd(plain);
    // The named hero is activated first, and the checks on the first two messages rely on the
    // heroes being visited in that order.
    CharCliHeroActivate(NAMED, NAMED_AGENT, 0, 0);
    CharCliHeroActivate(PLAIN, PLAIN_AGENT, 0, 0);
    struct Case {
        uint32_t map;
        size_t posts;
    } cases[] = {{MISSION_MAP_OUTPOST, 0}, {MISSION_MAP_GAME, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        gmtestkit::Posts().clear();
        ASSERT_TRUE(Enter({false, c.map, PlainMission()}));
        std::vector<gmtestkit::Post> speech;
        // Arrival can post on other channels as well, so the speech channel is filtered out before
        // counting.
        for (const gmtestkit::Post& post : gmtestkit::Posts())
            if (post.channel == 11)
                speech.push_back(post);
        // An assertion and not an expectation, since the checks below index into the list.
        ASSERT_EQ(speech.size(), c.posts);
        if (c.posts) {
            const std::u16string literal = UiMarkupLiteral(u"Koss<b>");
            EXPECT_TRUE(Holds(speech[0].coded, literal)) << "the named hero speaks as itself";
            EXPECT_TRUE(Holds(speech[1].coded, literal));
            // The second hero has no name of its own, so neither the first hero's name nor a
            // leftover of it may appear.
            EXPECT_FALSE(Holds(speech[2].coded, u"Koss"));
        }
        FrameDestroy(m_view);
    }
    // Activated heroes outlive the view, so they are taken back here to keep later tests free of
    // them.
    CharCliHeroDeactivate(NAMED_AGENT);
    CharCliHeroDeactivate(PLAIN_AGENT);
}

} // namespace

namespace {

// What the view's windows send reaches the kit's end of the game connection.
TEST_F(GmViewTest, KitCapturesTheCharacterClientsSends) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
    constexpr uint32_t AGENT = 12;
    // The attribute state is set up before the send and removed at the end, as it is kept outside
    // the view.
    CharCliAttribStateAdd(AGENT, 0, 0);
    const uint32_t ids[1] = {3}, levels[1] = {7};
    CharCliAttribSendAll(AGENT, 1, ids, levels);
    // One call for a list of attributes must arrive as one message.
    EXPECT_EQ(SentChar(CHAR_CLI_ATTRIB_SET_ALL).size(), 1u);
    CharCliAttribStateRemove(AGENT);
}

} // namespace

namespace {

// The layout picks the form of the device's mode: the clock sits lower in a window, under its
// title bar's controls.
TEST_F(GmViewTest, LayoutAppliesTheFormOfTheWindowMode) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoForms());
    struct Case {
        bool windowed;
        float top;                           // the clock's upper edge, from the top of the screen
    } cases[] = {{false, 164}, {true, 168}}; // full screen: under the compass
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowed ? "windowed" : "full screen");
        if (c.windowed) {
            // The update after it makes the new mode current, and this must happen before entering
            // because the layout reads the mode from the device. The mode is not set back, so the
            // windowed case comes last.
            GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
            GrDeviceUpdate(m_device);
        }
        ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, PlainMission()}));
        Advance();
        const std::vector<gmtestkit::Listed> children = ListChildren();
        const gmtestkit::Listed* clock = Find(children, GM_CONTROL_CLOCK);
        ASSERT_TRUE(clock);
        // Turns the clock's upper edge, measured from the bottom, into a distance from the top of
        // the 768 high screen.
        EXPECT_FLOAT_EQ(768 - clock->rect.y2, c.top);
        FrameDestroy(m_view);
    }
}

} // namespace

namespace {

// Asks the kit for a software device, so that the drawn frame can be read back as pixels.
class GmViewPictureTest : public GmViewTest {
protected:
    bool SoftwareDevice() override { return true; }
};

// On the software device the demo map's ground shows in the lower half of the playing screen,
// where an empty map leaves the plain clear colour. Before the camera has placed the view no
// scene is drawn, though the graphics core still holds the look-at and projection that showed
// the ground (as a view of the map left before leaves them).
TEST_F(GmViewPictureTest, TheMapIsDrawnIntoTheScreen) {
    struct Case {
        const char* name;
        bool demoMap;
        bool placed;
        bool ground;
    } cases[] = {
        {"empty map", false, true, false},
        {"demo map, camera not placed yet", true, false, false},
        {"demo map", true, true, true},
    };
    // The up vector has a negative z because height runs towards negative z here; the eye at z
    // -1100 is above its target at -200.
    const float eye[3] = {0, 0, -1100}, target[3] = {900, 900, -200}, up[3] = {0, 0, -1};
    // The map is loaded once and then stays, which is why the case with the empty map has to come
    // first.
    bool demoMap = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.demoMap && !demoMap) {
            ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
            demoMap = true;
        }
        ASSERT_TRUE(Enter({false, MISSION_MAP_GAME, PlainMission()}));
        if (c.placed)
            PlaceCamera(eye, target, 1.0f);
        Advance(33);
        // Puts a usable look-at and projection into the graphics core without placing the view's
        // camera. A scene drawn in this state would show the ground, so an empty picture proves
        // that the view itself held back.
        if (!c.placed) { // once the view has its place, so the projection has its shape
            GrTransformIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
            FrameSetPerspective(m_view, 1.0f, 48000, 2);
        }
        // Several frames, so that the ground has time to load and a scene wrongly drawn late would
        // also be seen.
        for (int frame = 0; frame < 10; ++frame)
            Advance(33);
        const std::vector<uint32_t> pixels = Capture();
        // The demo map's ground is green grass.
        unsigned green = 0, all = 0;
        for (uint32_t y = gmtestkit::PICTURE_HEIGHT / 2; y < gmtestkit::PICTURE_HEIGHT; ++y)
            for (uint32_t x = 0; x < gmtestkit::PICTURE_WIDTH; ++x, ++all) {
                // One packed pixel per element, row after row from the top, with red, green and
                // blue in the lower three bytes.
                const uint32_t p = pixels[size_t(y) * gmtestkit::PICTURE_WIDTH + x];
                const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Green must exceed both other channels, so grey, black and white never count.
                green += g > r && g > b;
            }
        // More than half of the lower half decides. This leaves room for gaps in the ground but
        // not for a stray patch of green.
        EXPECT_EQ(green > all / 2, c.ground) << green << " of " << all << " pixels green";
        FrameDestroy(m_view);
    }
}

// Draws the interface as well as the scene, which the fixture above leaves to the kit's own
// setting.
class GmViewInterfacePictureTest : public GmViewTest {
protected:
    bool SoftwareDevice() override { return true; }
    bool DrawsInterface() override { return true; }
};

// A window that paints one colour over its whole rectangle.
uint32_t PaintedWindowProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Everything except painting keeps the default behaviour, so the window takes part in layout
    // and creation as usual.
    if (hdr->msgId != FRAME_MSG_PAINT)
        return FrameDefProc(hdr, arg, out);
    FramePoint pos = {}, size = {};
    FrameGetRect(hdr->frameId, &pos, &size, nullptr, nullptr);
    // The quad starts at 0, 0 because it is given in the window's own coordinates; the position
    // read above is not needed for it.
    HFrameModel quad = FrameDrawGetOps()->colorQuad({0, 0, size.x, size.y}, 0xFFFF00FF, 0);
    // A quad may fail to be made. Nothing is added then, and the test would see a window that
    // covers too few pixels.
    if (quad)
        FrameAddModels(hdr->frameId, 1, &quad, 0);
    return 0;
}

// With the interface drawn, a window over the playing screen shows in the picture at its place
// (the 1024 x 768 screen scaled into the picture), over the 3-D scene, and nowhere else.
TEST_F(GmViewInterfacePictureTest, WindowsAreDrawnOverTheSceneAtTheirPlaces) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME, PlainMission()}));
    const float eye[3] = {0, 0, -1100}, target[3] = {900, 900, -200};
    PlaceCamera(eye, target, 1.0f);
    // A code that none of the view's windows has, so the view's own handling of its children does
    // not move or hide it.
    const uint32_t window = FrameCreate(m_view, 0, 0x7777, PaintedWindowProc, 0, nullptr);
    FrameSetRect(window, {512, 384}, {256, 192}); // the frame's origin is its lower left
    for (int frame = 0; frame < 5; ++frame)
        Advance(33);
    const std::vector<uint32_t> pixels = Capture();
    unsigned inside = 0, painted = 0, paintedOutside = 0;
    for (uint32_t y = 0; y < gmtestkit::PICTURE_HEIGHT; ++y)
        for (uint32_t x = 0; x < gmtestkit::PICTURE_WIDTH; ++x) {
            // The alpha byte is masked off, since the scene and the window may leave different
            // values there. The colour is one the demo scene is not expected to contain.
            const bool magenta =
                (pixels[size_t(y) * gmtestkit::PICTURE_WIDTH + x] & 0xFFFFFF) == 0xFF00FF;
            // Screen x 512-768 and y 384-576 from the bottom: picture columns 128-192, rows
            // 48-96 from the top.
            const bool in = x >= 128 && x < 192 && y >= 48 && y < 96;
            // Counts the pixels of the expected rectangle, 64 x 48 = 3072, beside the painted
            // ones. Equal numbers mean full cover, and the third counter catches a window that is
            // too large or shifted.
            inside += in;
            painted += in && magenta;
            paintedOutside += !in && magenta;
        }
    EXPECT_EQ(painted, inside) << "the window covers its rectangle";
    EXPECT_EQ(paintedOutside, 0u) << "and nothing else";
    FrameDestroy(m_view);
}

} // namespace

} // namespace gmview_test
