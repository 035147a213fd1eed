/*
 * Drives the party formation panel with simulated clicks, party events and clock steps, then
 * checks the message ids it sends, the notes it gives its parent and which child frames show. A
 * test picks a mission by its type and flags, lets Open set up the party and create the panel, and
 * then acts on it. SentIds() hands over the recorded ids and empties the record, so its checks
 * depend on their order. Several tests follow one pattern: a click sends a request and disables
 * the enter button, and a later event enables it again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/testkit/gmpartytest.h"

namespace ptformation_test {

namespace {

using pttest::PartyTest;
using Ids = std::vector<uint32_t>;

constexpr uint32_t OWN = 5;
// Child codes within the panel, as passed to FrameGetChild; they have to match the codes the panel
// gives its children.
constexpr uint32_t ENTER = 0, ACTION = 1, LEAVE = 2, SEARCH = 4, DIVIDER = 6, MODES = 7, INVITE = 8,
                   JOIN = 9, REFUSAL_BOX = 10;

// Narrows a mission table row to the two words the tests select on. A result not below MISSIONS
// means that no row matched, which callers check before using it.
uint32_t Mission(const std::function<bool(uint32_t type, uint32_t flags)>& test) {
    return gmtestkit::MissionWhere([&](const uint32_t* w) {
        return test(w[CONST_MISSION_WORD_TYPE], w[CONST_MISSION_WORD_FLAGS]);
    });
}

// Missions of the kinds the panel tells apart.
uint32_t Forming() {
    return Mission([](uint32_t type, uint32_t flags) {
        // Flag 0x100 is excluded because the short-party test relies on it to get a confirmation
        // box; without it a click on enter sends its request at once.
        return type == 0 && !(flags & (0x80000 | 0x1000000 | 0x100000 | 0x100));
    });
}
uint32_t BattleOutpost() {
    return Mission([](uint32_t type, uint32_t flags) {
        return type == 4 && !(flags & (0x80000 | 0x1000000 | 0x100000));
    });
}
uint32_t Choosing() {
    return Mission([](uint32_t type, uint32_t flags) {
        // Flag 0x100000 is what makes the enter button ask for a selection (id 152) instead of
        // entering directly (id 163).
        return type == 0 && (flags & 0x100000) && !(flags & (0x80000 | 0x1000000));
    });
}
uint32_t NoForming() {
    return Mission([](uint32_t type, uint32_t flags) {
        // With 0x80000 set the panel keeps its enter button but creates none of the action, leave,
        // search, invite and join children.
        return type == 0 && (flags & 0x80000) && !(flags & 0x1000000);
    });
}

class FormationTest : public PartyTest {
protected:
    // The mission and the party are in place before the panel is created, so its first layout
    // already reflects them.
    void Open(uint32_t mission, bool leader = true) {
        ASSERT_LT(mission, MISSIONS) << "the mission table has no such row";
        Place(MISSION_MAP_OUTPOST, mission, 3);
        Build(OWN, {3}, true, leader);
        m_panel = FrameCreate(m_parent, 0x380, 1, PtFormationProc, 0, nullptr);
        FrameSetRect(m_panel, {0, 0}, {300, 500});
        // Throws away the ids recorded during setup, so that a test's first SentIds() holds just
        // what its own actions sent.
        SentIds();
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_panel, code); }
    void ClickEnter() { FrameNotify(Child(ENTER), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    uint32_t m_panel = 0;
};

TEST_F(FormationTest, ChildrenFollowTheMissionsRules) {
    GmStartMenuForceAvailableForTest(true, 1u << 14);
    Open(Forming());
    for (uint32_t code : {ENTER, ACTION, LEAVE, SEARCH, DIVIDER, INVITE, JOIN})
        EXPECT_TRUE(Child(code)) << code;
    EXPECT_FALSE(FrameIsShown(Child(JOIN)));
    EXPECT_FALSE(FrameIsShown(Child(DIVIDER)));
    EXPECT_FALSE(Child(MODES)); // the option flag is clear
    uint32_t placement = 0;
    // The panel answers through the last argument. The values seen in these tests are 2 for a
    // mission that allows forming, 3 for one that doesn't, and 4 once the join panel shows.
    FrameSendMsg(m_panel, PT_FORMATION_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 2u);
    // The first panel goes before the party state is reset and a second panel is created under the
    // same parent with the same code.
    FrameDestroy(m_panel);
    GmStartMenuForceAvailableForTest(true, 0);
    PartyCliReset();
    Open(NoForming());
    EXPECT_TRUE(Child(ENTER));
    for (uint32_t code : {ACTION, LEAVE, SEARCH, INVITE, JOIN})
        EXPECT_FALSE(Child(code)) << code;
    FrameSendMsg(m_panel, PT_FORMATION_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 3u);
}

TEST_F(FormationTest, EnteringAMissionWaitsForTheAnswer) {
    Open(Forming());
    ASSERT_TRUE(FrameIsShown(Child(ENTER)));
    ClickEnter();
    EXPECT_EQ(SentIds(), (Ids{163}));
    EXPECT_FALSE(FrameIsEnabled(Child(ENTER)));
    const PartyCliCodeEvent refused = {PARTY_RESULT_NOT_NOW, nullptr};
    // The refusal has to reach the panel as a broadcast; the button stays disabled from the click
    // until then.
    FrameBroadcastMsg(UI_MSG_PARTY_NOTICE, &refused, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Child(ENTER)));
    // Not the leader: no enter button.
    PartyCliOnLeader(0);
    EXPECT_FALSE(FrameIsShown(Child(ENTER)));
}

TEST_F(FormationTest, TheBattleChoiceRefusedEnablesTheEnterButtonAgain) {
    Open(BattleOutpost());
    ClickEnter();
    EXPECT_EQ(SentIds(), (Ids{150}));
    EXPECT_FALSE(FrameIsEnabled(Child(ENTER)));
    // 439: the server refuses to open the choice; without this the button stayed disabled.
    const PartyCliCodeEvent refused = {5, nullptr};
    FrameBroadcastMsg(UI_MSG_PARTY_BATTLE_REFUSED, &refused, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Child(ENTER)));
    // The server opens the choice: the battle guide is asked for.
    gmtestkit::Broadcasts().clear();
    const uint32_t open = 1;
    // Broadcasts were cleared just before this, so a match in the loop can only come from the
    // panel's reaction to the choice opening.
    FrameBroadcastMsg(UI_MSG_PARTY_BATTLE_MODE, &open, nullptr);
    bool guide = false;
    for (const auto& b : gmtestkit::Broadcasts())
        guide |= b.id == 0x100001A3 && b.param == 1;
    EXPECT_TRUE(guide);
}

TEST_F(FormationTest, MissionsToChooseOpenTheSelectionFirst) {
    Open(Choosing());
    ClickEnter();
    EXPECT_EQ(SentIds(), (Ids{152}));
    EXPECT_FALSE(FrameIsEnabled(Child(ENTER)));
    FrameSendMsg(m_panel, PT_FORMATION_MSG_SELECTING, nullptr, nullptr); // closed unchosen
    EXPECT_TRUE(FrameIsEnabled(Child(ENTER)));
    const uint32_t chosen[2] = {Forming(), 0};
    // The first word is the chosen mission, which may differ from the one the party stands in. The
    // click's id 152 was already drained, so the next check sees 164 alone.
    FrameSendMsg(m_panel, PT_FORMATION_MSG_ENTER_MISSION, chosen, nullptr);
    EXPECT_EQ(SentIds(), (Ids{164}));
    EXPECT_FALSE(FrameIsEnabled(Child(ENTER)));
    const uint32_t lock = 1;
    FrameBroadcastMsg(UI_MSG_PARTY_MEMBERSHIP_LOCK, &lock, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Child(ENTER)));
    // MISSIONS is one past the last row, the smallest value the bounds check must reject. The
    // death test runs the send in a child process, so the panel here is unaffected.
    const uint32_t beyond[2] = {MISSIONS, 0};
    EXPECT_DEATH(FrameSendMsg(m_panel, PT_FORMATION_MSG_ENTER_MISSION, beyond, nullptr),
                 "msg.mission < MISSIONS");
}

TEST_F(FormationTest, TheEnterButtonNamesWhatItDoes) {
    const struct {
        const char* name;
        // Picks the row for a case. Mask 0x1180000 is 0x1000000, 0x100000 and 0x80000 together;
        // 0x11C0000 adds 0x40000 (bit 18), so the plain mission and the one with flag 18 can't
        // match the same row.
        std::function<bool(uint32_t type, uint32_t flags)> row;
        uint32_t text;
    } cases[] = {
        {"missions to choose",
         [](uint32_t t, uint32_t f) { return t == 0 && (f & 0x100000) && !(f & 0x1080000); }, 1214},
        {"type 9", [](uint32_t t, uint32_t f) { return t == 9 && !(f & 0x1180000); }, 36701},
        {"a mission", [](uint32_t t, uint32_t f) { return t == 0 && !(f & 0x11C0000); }, 31437},
        {"a mission with flag 18",
         [](uint32_t t, uint32_t f) { return t == 0 && (f & 0x40000) && !(f & 0x1180000); }, 31436},
        {"a battle outpost", [](uint32_t t, uint32_t f) { return t == 4 && !(f & 0x1180000); },
         61767},
        {"an arena outpost", [](uint32_t t, uint32_t f) { return t == 15 && !(f & 0x1180000); },
         61768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t mission = Mission(c.row);
        // Records a failure and moves on, so one missing row doesn't keep the remaining cases from
        // running.
        if (mission >= MISSIONS) {
            ADD_FAILURE() << "the mission table has no such row";
            continue;
        }
        PartyCliReset();
        if (m_panel)
            FrameDestroy(m_panel);
        Open(mission);
        if (!Child(ENTER)) {
            ADD_FAILURE() << "no enter button";
            continue;
        }
        Step();
        // Answers the text decodes between two steps: the first lets the button ask for its text,
        // the second lets it draw the answer.
        frtest::AnswerDecodes();
        Step();
        const std::string expected =
            "text '[" + frtest::Narrow(std::u16string(TextEncode(c.text)).c_str()) + "]'";
        // Searches for the text as a substring, since the layer's dump may hold more than the
        // label.
        EXPECT_NE(uictltest::Layer(Child(ENTER), 6).find(expected), std::string::npos)
            << uictltest::Layer(Child(ENTER), 6);
    }
}

TEST_F(FormationTest, AShortPartyConfirmsBeforeEntering) {
    const uint32_t mission = gmtestkit::MissionWhere([](const uint32_t* w) {
        const uint32_t flags = w[CONST_MISSION_WORD_FLAGS];
        const uint32_t type = w[CONST_MISSION_WORD_TYPE];
        // 0x9BF3 has bits 0, 1, 4 to 9, 11, 12 and 15 set; without 4 and 15 the accepted types are
        // 0, 1, 5 to 9, 11 and 12. The limit of 16 keeps the shift within the mask, and a full
        // size above 1 leaves room for the party to be short.
        return type < 16 && ((0x9BF3 >> type) & 1) && type != 4 && type != 15 && (flags & 0x100) &&
               !(flags & (0x80000 | 0x1000000 | 0x100000)) && w[CONST_MISSION_WORD_PARTY_FULL] > 1;
    });
    ASSERT_LT(mission, MISSIONS);
    Open(mission);
    ClickEnter();
    // The click only opens the box, child 11. The request goes out when the box reports its
    // button, with the same id 163 as an entry that needs no confirmation.
    EXPECT_TRUE(SentIds().empty());
    const uint32_t box = Child(11);
    ASSERT_TRUE(box);
    FrameNotify(box, DLG_MSG_NOTIFY_BTN6, 0, 0);
    EXPECT_EQ(SentIds(), (Ids{163}));
}

TEST_F(FormationTest, AMissionListOpensTheSelection) {
    Open(Forming());
    m_notes.clear();
    const std::vector<uint32_t> choices = {1, 2};
    const PartyCliChoices list = {&choices, nullptr};
    FrameBroadcastMsg(UI_MSG_PARTY_CHOICES, &list, nullptr);
    EXPECT_FALSE(FrameIsEnabled(Child(ENTER)));
    bool asked = false;
    for (const auto& note : m_notes)
        asked |= note.child == m_panel && note.id == PT_FORMATION_NOTIFY_SELECT_MISSION &&
                 note.param1 == reinterpret_cast<uintptr_t>(&list);
    EXPECT_TRUE(asked);
}

TEST_F(FormationTest, ABattlePickedWhileTheChoiceIsClosedOpensItFirst) {
    Open(BattleOutpost());
    const uint32_t picked = 12;
    FrameBroadcastMsg(0x100001A2, &picked, nullptr); // the battle guide's pick
    // The pick alone sends the request that a click on enter would send, id 150, because the
    // choice has to be open first.
    EXPECT_EQ(SentIds(), (Ids{150}));
    gmtestkit::Broadcasts().clear();
    const uint32_t open = 1;
    FrameBroadcastMsg(UI_MSG_PARTY_BATTLE_MODE, &open, nullptr);
    // The pick is taken up: the guide is not asked for again.
    for (const auto& b : gmtestkit::Broadcasts())
        EXPECT_FALSE(b.id == 0x100001A3 && b.param == 1);
}

TEST_F(FormationTest, RefusalsShowTheirTextToTheLeaderOnly) {
    Open(Forming());
    // Kept in a local because the cases below hold pointers into it.
    const std::u16string text = TextEncode(1223);
    const struct {
        const char* name;
        uint32_t kind;
        const char16_t* coded;
        bool box;
    } cases[] = {
        {"with a text", 2, text.c_str(), true},
        {"kind 8 goes to the message display", 8, text.c_str(), false},
        {"an empty text shows nothing", 2, u"", false},
        {"no text shows nothing", 2, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a box left by the previous case, which would otherwise make a case that expects
        // none fail.
        if (Child(REFUSAL_BOX))
            FrameDestroy(Child(REFUSAL_BOX));
        const PartyCliTravelEvent refused = {7, c.kind, c.coded};
        FrameBroadcastMsg(UI_MSG_PARTY_TRAVEL_RESULT, &refused, nullptr);
        EXPECT_EQ(Child(REFUSAL_BOX) != 0, c.box);
    }
}

TEST_F(FormationTest, InvitesByNameAtMostOncePerSecond) {
    Open(Forming());
    const uint32_t invite = Child(INVITE);
    const uint32_t edit = FrameGetChild(invite, 2), button = FrameGetChild(invite, 1);
    ASSERT_TRUE(FrameIsShown(edit));
    ASSERT_TRUE(FrameIsShown(button));
    CtlEditSetText(edit, u"Tess");
    FrameSendMsg(button, PT_BUTTON_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(SentIds(), (Ids{159}));
    Advance(500);
    FrameSendMsg(button, PT_BUTTON_MSG_PRESS, nullptr, nullptr);
    EXPECT_TRUE(SentIds().empty());
    // Now 1100 ms after the first invitation but only 600 after the ignored press, so a press that
    // sends nothing must not restart the wait.
    Advance(600);
    FrameSendMsg(button, PT_BUTTON_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(SentIds(), (Ids{159}));
    // A party at the mission's size invites nobody.
    for (uint32_t n = 0; PtUtilGetPartySize(0) < PtUtilGetMaxPartySize(); ++n)
        PartyCliOnHenchmanAdd(OWN, 40 + n, u"Orr", 0, 0);
    // Henchmen count towards the party size, and both controls hide as soon as the party is full,
    // without the panel being created again.
    EXPECT_FALSE(FrameIsShown(button));
    EXPECT_FALSE(FrameIsShown(edit));
}

TEST_F(FormationTest, TheJoinPanelShowsWithTheFirstInvitation) {
    // Party 7 is the one that will invite; it has to exist before the invitation names it.
    Build(7, {17});
    Open(Forming());
    m_notes.clear();
    Invite(7, false);
    EXPECT_TRUE(FrameIsShown(Child(JOIN)));
    EXPECT_TRUE(FrameIsShown(Child(DIVIDER)));
    uint32_t placement = 0;
    FrameSendMsg(m_panel, PT_FORMATION_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 4u);
    // Exactly one size note is expected: the parent learns once that the panel needs a different
    // height.
    EXPECT_EQ(NotesOf(m_panel), (Ids{PT_FORMATION_NOTIFY_SIZE_A}));
    FrameNotify(FrameGetChild(Child(JOIN), PT_JOIN_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(SentIds(), (Ids{154}));
    Uninvite(7, false);
    EXPECT_FALSE(FrameIsShown(Child(JOIN)));
}

} // namespace

} // namespace ptformation_test
