/*
 * Exercises the party windows through real frames: the tests put party and character state into
 * the clients, create a window or roster, then send messages and read back list items, titles,
 * labels and sizes. The agent tests give monster classes different flag words and check which list
 * each agent lands in. The window tests pick a map and mission first, because the window chooses
 * its content once, at creation. Changes reach a standing frame as client calls or broadcasts, and
 * a changed size is read only after a step has run the next placement.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constkey.h"
#include "hv/const/constmission.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "hv/ui/game/view/gmdialogs.h"

namespace ptframe_test {

namespace {

using pttest::PartyTest;
using Ids = std::vector<uint32_t>;

constexpr uint32_t OWN = 5;
constexpr uint32_t ALLY = 60, MINION = 61, SECOND = 62, LISTED_MINION = 63, PET = 64;

// The item codes of a frame list, in order.
Ids TeamAgentItems(uint32_t list) {
    Ids codes;
    uint32_t item = 0, code = 0;
    // On an empty list the search leaves item at 0, so the loop does not run and the result is
    // empty.
    CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        codes.push_back(code);
        const uint32_t previous = code;
        // Cleared before each search, so a search that finds nothing after the last item ends the
        // loop instead of repeating the old one.
        item = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, previous, &item, &code);
    }
    return codes;
}

// Team agents of each kind the class flags tell apart, and one pet.
class TeamAgentTest : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        // ALLY and PET both carry no flags, so only the pet record added below tells them apart.
        // LISTED_MINION has 0x500, which is the 0x100 of MINION together with 0x400.
        const struct {
            uint32_t agent, flags;
        } agents[] = {
            {ALLY, 0}, {MINION, 0x100}, {SECOND, 0x4000}, {LISTED_MINION, 0x500}, {PET, 0}};
        // Each agent gets a class of its own, numbered from 1 in table order: ALLY shows class 1
        // and PET class 5. The flags sit in the fifth word of the class data.
        uint32_t n = 1;
        for (const auto& a : agents) {
            CharCliMonsterClassSet(n, {{0, 0, 0, 0, a.flags, 0, 0, 0}}, u"class");
            CharCliDisplayAdd(a.agent, 0, CHAR_CLASS_MONSTER_BASE + n);
            ++n;
        }
        CharCliPetAdd(PET, 90, u"Rex", 0, 0, 0);
        Place(MISSION_MAP_GAME, 0, 3);
        Build(OWN, {3}, true);
    }
    void TearDown() override {
        // The pet record is taken back here, before the base fixture is torn down, as the
        // counterpart of the add in SetUp.
        CharCliPetForget(PET);
        PartyTest::TearDown();
    }
    static void AddAll() {
        // The order matters to the expectations: MINION is added before LISTED_MINION and is
        // expected before it in the minion list.
        for (uint32_t agent : {ALLY, MINION, SECOND, LISTED_MINION, PET})
            PartyCliAddTeamAgent(OWN, agent);
    }
    static Ids Items(uint32_t list) { return TeamAgentItems(list); }
};

TEST_F(TeamAgentTest, TheRosterListsAlliesAndPetsButNoMinions) {
    Roster();
    // The roster already stands when the agents join, so its rows have to come from the add events
    // and not from a first fill. Of the five, 60 goes to the allies, 64 to the pets, and 61, 62
    // and 63 to neither.
    AddAll();
    EXPECT_EQ(Codes(PT_ROSTER_LIST_ALLIES), (Ids{ALLY}));
    EXPECT_EQ(Codes(PT_ROSTER_LIST_PETS), (Ids{PET}));
    EXPECT_TRUE(FrameIsShown(List(PT_ROSTER_HEADER_ALLIES)));
    EXPECT_TRUE(FrameIsShown(List(PT_ROSTER_HEADER_PETS)));
    // The pet's row numbers its commander button and answers for it.
    const uint32_t row = CtlFrameListGetItemFrameId(List(PT_ROSTER_LIST_PETS), PET);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(row, PT_TEAM_AGENT_COMMANDER)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(
        CtlFrameListGetItemFrameId(List(PT_ROSTER_LIST_ALLIES), ALLY), PT_TEAM_AGENT_COMMANDER)));
    // Starts at 0 so that a query nobody answers cannot pass for the expected 1. The agent id
    // travels as the pointer value itself; there is no memory behind it to read.
    uint32_t number = 0;
    FrameBroadcastMsg(PT_MSG_PET_NUMBER_QUERY, reinterpret_cast<const void*>(uintptr_t(PET)),
                      &number);
    EXPECT_EQ(number, 1u);
    const uint32_t button = FrameGetChild(row, PT_TEAM_AGENT_COMMANDER);
    FrameBroadcastMsg(PT_MSG_PET_COMMANDER_OPENED, reinterpret_cast<const void*>(uintptr_t(PET)),
                      nullptr);
    EXPECT_TRUE(CtlBtnIsChecked(button));
    FrameBroadcastMsg(PT_MSG_PET_COMMANDER_CLOSED, reinterpret_cast<const void*>(uintptr_t(PET)),
                      nullptr);
    EXPECT_FALSE(CtlBtnIsChecked(button));
    // The last ally gone hides its header.
    PartyCliRemoveTeamAgent(OWN, ALLY);
    EXPECT_TRUE(Codes(PT_ROSTER_LIST_ALLIES).empty());
    EXPECT_FALSE(FrameIsShown(List(PT_ROSTER_HEADER_ALLIES)));
}

TEST_F(TeamAgentTest, AnAllyThatBecomesAPetMovesToThePets) {
    Roster();
    AddAll();
    ASSERT_EQ(Codes(PT_ROSTER_LIST_ALLIES), (Ids{ALLY}));
    // The character client learns the ally is a pet: its row tells the roster, which makes
    // it again in the pet list.
    CharCliPetAdd(ALLY, 90, u"Fang", 0, 0, 0);
    EXPECT_TRUE(Codes(PT_ROSTER_LIST_ALLIES).empty());
    // The moved row is expected at the end: 64 stands before 60, so the list follows arrival and
    // not the agent id.
    EXPECT_EQ(Codes(PT_ROSTER_LIST_PETS), (Ids{PET, ALLY}));
    EXPECT_FALSE(FrameIsShown(List(PT_ROSTER_HEADER_ALLIES)));
    const uint32_t row = CtlFrameListGetItemFrameId(List(PT_ROSTER_LIST_PETS), ALLY);
    ASSERT_TRUE(row);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(row, PT_TEAM_AGENT_COMMANDER)));
    // TearDown forgets PET alone, so the second pet record made by this test has to be removed
    // here.
    CharCliPetForget(ALLY);
}

TEST_F(TeamAgentTest, ListedAgentsOnlyNeedClassFlag400) {
    Roster(0, 0x300 | ROSTER_STYLE_LISTED_AGENTS_ONLY);
    AddAll();
    // LISTED_MINION is the one agent with 0x400, but its 0x100 makes it a minion, which this
    // roster leaves out. Nothing is left for either list.
    EXPECT_TRUE(Codes(PT_ROSTER_LIST_ALLIES).empty());
    EXPECT_TRUE(Codes(PT_ROSTER_LIST_PETS).empty()); // not even the pet
}

TEST_F(TeamAgentTest, TheMinionRosterSortsByClassFlags) {
    // Here the agents come first, so the list has to fill itself from the party's present state
    // when it is created.
    AddAll();
    const uint32_t list = FrameCreate(m_parent, 0x300, 3, PtMinionListProc, 0, nullptr);
    // 0x100 decides the first list, which takes both 0x100 and 0x500, and 0x4000 decides the
    // second. ALLY and PET have neither flag and appear in neither list.
    EXPECT_EQ(Items(FrameGetChild(list, PT_MINION_LIST_FIRST)), (Ids{MINION, LISTED_MINION}));
    EXPECT_EQ(Items(FrameGetChild(list, PT_MINION_LIST_SECOND)), (Ids{SECOND}));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(list, PT_MINION_HEADER_SECOND)));
    // The payload is the party id, then the agent id. Party 9 is not OWN, so the row of SECOND
    // must survive although the agent matches.
    const uint32_t other[2] = {9, SECOND};
    FrameBroadcastMsg(UI_MSG_PARTY_TEAM_AGENT_REMOVE, other, nullptr); // another party's
    EXPECT_EQ(Items(FrameGetChild(list, PT_MINION_LIST_SECOND)), (Ids{SECOND}));
    PartyCliRemoveTeamAgent(OWN, SECOND);
    EXPECT_TRUE(Items(FrameGetChild(list, PT_MINION_LIST_SECOND)).empty());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(list, PT_MINION_HEADER_SECOND)));
    EXPECT_TRUE(FrameGetChild(list, PT_MINION_LIST_SECOND)); // the list stays
    // The party window sends the same message when its roster view reports a page size, and
    // measures itself again only on a nonzero answer.
    uint32_t changed = 0;
    FrameSendMsg(list, PT_ROSTER_MSG_TAKE_CHANGED, nullptr, &changed);
    EXPECT_EQ(changed, 1u);
    // A listed-only roster keeps the minion with flag 0x400 alone.
    const uint32_t listed = FrameCreate(m_parent, 0x300 | ROSTER_STYLE_LISTED_AGENTS_ONLY, 4,
                                        PtMinionListProc, 0, nullptr);
    // 0x500 contains 0x400 and 0x100 does not, so MINION drops out.
    EXPECT_EQ(Items(FrameGetChild(listed, PT_MINION_LIST_FIRST)), (Ids{LISTED_MINION}));
}

// The minion roster as the game view opens it, saving its open state.
class MinionDialogTest : public pttest::PartyEventTest {};

TEST_F(MinionDialogTest, TheGameViewOpensTheMinionRosterFromItsDialogTable) {
    CharCliMonsterClassSet(1, {{0, 0, 0, 0, 0x100, 0, 0, 0}}, u"class");
    CharCliDisplayAdd(MINION, 0, CHAR_CLASS_MONSTER_BASE + 1);
    Place(MISSION_MAP_GAME, 0, 3);
    Build(OWN, {3}, true);
    PartyCliAddTeamAgent(OWN, MINION);
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME, 0, 0, 3}));
    const uint32_t dialog = GmViewOpenDialog(m_view, DLG_PARTY_MINIONS, true, 0);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
    // The list is two steps down: the dialog's child is a scrolling view, and the list is the page
    // inside that view.
    const uint32_t list = CtlViewGetPage(FrameGetChild(dialog, PT_FRAME_ROSTER));
    ASSERT_TRUE(list);
    EXPECT_EQ(TeamAgentItems(FrameGetChild(list, PT_MINION_LIST_FIRST)), (Ids{MINION}));
    // A new minion re-sizes the dialog through the view's size notice.
    CharCliMonsterClassSet(9, {{0, 0, 0, 0, 0x100, 0, 0, 0}}, u"class");
    CharCliDisplayAdd(70, 0, CHAR_CLASS_MONSTER_BASE + 9);
    PartyCliAddTeamAgent(OWN, 70);
    EXPECT_EQ(TeamAgentItems(FrameGetChild(list, PT_MINION_LIST_FIRST)), (Ids{MINION, 70}));
    Advance();
    EXPECT_TRUE(FrameIsValid(dialog));
}

class PartyFrameTest : public PartyTest {
protected:
    uint32_t Open(uint32_t map, uint32_t mission) {
        // Place and Build must come before the frame is made, since creation reads the map, the
        // forming rule and the party. The two players, 3 and 4, are the size of 2 that the outpost
        // title shows.
        Place(map, mission, 3);
        Build(OWN, {3, 4}, true);
        m_frame = FrameCreate(m_parent, 0x20, 89, PtFrameProc, 0, u"Party");
        return m_frame;
    }
    std::u16string Title() const {
        // Titles are set as coded text, so the pending decodes have to be answered before reading.
        // The answer is the coded text in square brackets, which is the form the tests compare
        // with.
        frtest::AnswerDecodes();
        return FrameGetTitle(m_frame);
    }
    uint32_t m_frame = 0;
};

uint32_t Mission(const std::function<bool(uint32_t type, uint32_t flags)>& test) {
    // Hands the test just the type and flag words of each mission entry. Callers check the result
    // against MISSIONS before they use it as a mission.
    return gmtestkit::MissionWhere([&](const uint32_t* w) {
        return test(w[CONST_MISSION_WORD_TYPE], w[CONST_MISSION_WORD_FLAGS]);
    });
}

TEST_F(PartyFrameTest, AnOutpostShowsTheFormationTitledWithThePartySize) {
    // Flag 0x80000 has to be absent: a mission that has it gives the window the general title
    // instead of the party size.
    const uint32_t mission =
        Mission([](uint32_t type, uint32_t flags) { return type == 0 && !(flags & 0x80000); });
    ASSERT_LT(mission, MISSIONS);
    Open(MISSION_MAP_OUTPOST, mission);
    EXPECT_TRUE(FrameHasClass(m_frame, UiCtlDlgProc));
    EXPECT_TRUE(FrameGetChild(m_frame, PT_FRAME_FORMATION));
    EXPECT_FALSE(FrameGetChild(m_frame, PT_FRAME_ROSTER));
    const std::u16string coded = TextEncodeParams(52068, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_NUM1 + 1,
                                                  PtUtilGetMaxPartySize(), 0);
    EXPECT_EQ(Title(), u"[" + coded + u"]");
    // The party value counts: 473 announces it with event 304.
    PartyCliFind(0)->value = 1;
    // The window rebuilds its title only when the first word, the party, is 0. The value was
    // written straight into the client's party, so this broadcast is what makes the title go from
    // 2 to 2 + 1 = 3.
    const uint32_t value[2] = {0, 1};
    FrameBroadcastMsg(UI_MSG_PARTY_VALUE, value, nullptr);
    const std::u16string three = TextEncodeParams(52068, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_NUM1 + 1,
                                                  PtUtilGetMaxPartySize(), 0);
    EXPECT_EQ(Title(), u"[" + three + u"]");
    uint32_t placement = 0;
    FrameSendMsg(m_frame, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 2u);
}

TEST_F(PartyFrameTest, AGameMapShowsTheRosterUnderTheGeneralTitle) {
    Open(MISSION_MAP_GAME, 0);
    const uint32_t view = FrameGetChild(m_frame, PT_FRAME_ROSTER);
    ASSERT_TRUE(view);
    EXPECT_FALSE(FrameGetChild(m_frame, PT_FRAME_FORMATION));
    EXPECT_EQ(Title(), u"[" + std::u16string(TextEncode(1207)) + u"]");
    // Starts at 7 to prove that the window writes the answer. With neither a formation nor an
    // observed party inside, it has to store 0 itself.
    uint32_t placement = 7;
    FrameSendMsg(m_frame, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 0u);
    // The size keeps the 200-unit minimum width.
    FrameSetSize(m_frame, {120, 80});
    PtFrameUpdateSize(m_frame);
    FramePoint pos = {}, size = {}, parent = {};
    Step();
    FrameGetRect(m_frame, &pos, &size, &parent, nullptr);
    EXPECT_GE(size.x, 200.0f);
    EXPECT_GE(size.y, 50.0f);
}

// Party events between two placements are many (a roster churning): the window takes the
// size of its content as the last of them left it, at the next placement, and never a stale
// one. Heroes change the player's row and not the roster's lists, so only the events tell.
TEST_F(PartyFrameTest, AGameMapWindowTakesItsRostersSizeAtTheNextPlacement) {
    Open(MISSION_MAP_GAME, 0);
    // With a width set, party events no longer measure at once: the first marks a size update as
    // pending and the next layout carries it out.
    FrameSetRect(m_frame, {100, 100}, {300, 60});
    Step();
    auto height = [&] {
        FramePoint size = {};
        FrameGetRect(m_frame, nullptr, &size, nullptr, nullptr);
        return size.y;
    };
    // Mirrors the window's own sum for a roster: the height measured at the current width of 300,
    // but at least 50.
    auto measured = [&] { return std::max(FrameMeasure(m_frame, {300, 0}).y, 50.0f); };
    const float empty = measured();
    PartyCliOnHeroAdd(OWN, 3, 30, 1, 0);
    Step();
    const float one = height();
    EXPECT_EQ(one, measured());
    EXPECT_GT(one, empty);
    // Two heroes join without a step between them, so the second event finds an update already
    // pending. The single layout that follows must still count both.
    for (uint32_t n = 1; n < 3; ++n)
        PartyCliOnHeroAdd(OWN, 3, 30 + n, 1 + n, 0);
    Step();
    const float three = height();
    EXPECT_EQ(three, measured());
    EXPECT_GT(three, one);
    for (uint32_t n = 0; n < 3; ++n) {
        const uint32_t removed[4] = {0, 30 + n, 3, 1 + n};
        FrameBroadcastMsg(UI_MSG_PARTY_HERO_REMOVE, removed, nullptr);
    }
    Step();
    EXPECT_EQ(height(), empty);
}

// A close asks the window's owner first: the window hands the query on as its own notice.
TEST_F(PartyFrameTest, ClosingTheWindowTellsItsOwnerFirst) {
    Open(MISSION_MAP_GAME, 0);
    // Drops the notices raised while the window was opened, so that only those caused by the close
    // are searched.
    m_notes.clear();
    FrameClose(m_frame);
    const bool told = std::any_of(m_notes.begin(), m_notes.end(), [&](const ctltest::Note& note) {
        // The first parameter carries the address of the query's answer, through which the owner
        // can reply, so it must not be null.
        return note.child == m_frame && note.id == PT_FRAME_NOTIFY_CLOSE && note.param1 != 0;
    });
    EXPECT_TRUE(told) << "the owner heard no close notice from the party window";
}

// The hot-key label is the key bound to the party window when the title is rebuilt, also
// after the key table changed.
TEST_F(PartyFrameTest, AGameMapWindowLabelsTheKeyBoundWhenItsTitleIsRebuilt) {
    Open(MISSION_MAP_GAME, 0);
    auto label = [&] {
        frtest::AnswerDecodes();
        return frtest::Narrow(FrameGetHotkey(m_frame));
    };
    EXPECT_EQ(label(), "");
    // Party 0 makes each broadcast below ask for a title rebuild, and the key label is read again
    // as part of that.
    const uint32_t value[2] = {0, 0};
    // The second key is the real trial: after the first, the window holds its label as known and
    // skips rebuilds until a key table change clears that mark. Otherwise the label would stay at
    // key 30.
    for (uint32_t key : {30u, 31u}) {
        uint32_t table[CONST_KEYS] = {};
        // The table is indexed by key and holds commands; 191 is the command the window looks up
        // for its label.
        table[key] = 191;
        FrameSetKeyRemap(CONST_KEYS, table);
        FrameBroadcastMsg(UI_MSG_PARTY_VALUE, value, nullptr);
        EXPECT_EQ(label(), "[" + frtest::Narrow(ConstKeyEncodeName(key)) + "]") << key;
    }
}

TEST_F(PartyFrameTest, AnOutpostWithoutFormingKeepsItsSmallFixedSize) {
    const uint32_t mission =
        Mission([](uint32_t, uint32_t flags) { return (flags & 0x80000) != 0; });
    ASSERT_LT(mission, MISSIONS);
    Open(MISSION_MAP_OUTPOST, mission);
    // The formation panel is still the content, since that depends on the map alone. The forming
    // rule changes the title, which falls back to the general one, and the placement answer, 3
    // here against 2 where forming is allowed.
    EXPECT_TRUE(FrameGetChild(m_frame, PT_FRAME_FORMATION));
    EXPECT_EQ(Title(), u"[" + std::u16string(TextEncode(1207)) + u"]");
    uint32_t placement = 0;
    FrameSendMsg(m_frame, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 3u);
}

} // namespace

} // namespace ptframe_test
