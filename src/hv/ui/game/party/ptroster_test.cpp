#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/const/constkey.h"
#include "hv/const/constmission.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/party/ptint.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "hv/ui/uimarkup.h"

namespace ptroster_test {

namespace {

using pttest::PartyTest;
using Ids = std::vector<uint32_t>;

constexpr uint32_t OWN = 5;

class RosterTest : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        Place(MISSION_MAP_OUTPOST);
        Build(OWN, {3}, true);
    }
    // What an entry asks when it is clicked.
    void Request(uint32_t listCode, uint32_t code, PartySelection request) {
        const uint32_t entry = CtlFrameListGetItemFrameId(List(listCode), code);
        ASSERT_TRUE(entry);
        FrameNotify(entry, PT_ENTRY_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&request), 0);
    }
    static bool Same(const PartySelection& a, const PartySelection& b) {
        return a.memberType == b.memberType && a.selected == b.selected && a.id == b.id;
    }
};

TEST_F(RosterTest, CountsFollowTheListsWhateverTheServerRepeats) {
    Roster();
    EXPECT_EQ(Codes(PT_ROSTER_LIST_PLAYERS), (Ids{3}));
    EXPECT_EQ(Notes(PT_ROSTER_NOTIFY_EMPTY), (std::vector<uintptr_t>{1}));
    m_notes.clear();
    PartyCliOnPlayerAdd(OWN, 4, PARTY_PLAYER_FLAG0);
    // The server repeats a player and a henchman: each is shown once.
    PartyCliOnPlayerAdd(OWN, 4, PARTY_PLAYER_FLAG0);
    PartyCliOnHenchmanAdd(OWN, 40, u"Tess", 0, 0);
    PartyCliOnHenchmanAdd(OWN, 40, u"Tess", 0, 0);
    EXPECT_EQ(Codes(PT_ROSTER_LIST_PLAYERS), (Ids{3, 4}));
    EXPECT_EQ(Codes(PT_ROSTER_LIST_HENCHMEN), (Ids{40}));
    EXPECT_TRUE(Notes(PT_ROSTER_NOTIFY_EMPTY).empty());
    // Removing an entry twice lowers the counts once: no count goes below what is listed.
    PartyCliOnPlayerRemove(OWN, 4);
    PartyCliOnPlayerRemove(OWN, 4);
    const uint32_t gone[2] = {0, 40};
    FrameBroadcastMsg(UI_MSG_PARTY_HENCHMAN_REMOVE, gone, nullptr);
    FrameBroadcastMsg(UI_MSG_PARTY_HENCHMAN_REMOVE, gone, nullptr);
    EXPECT_EQ(Codes(PT_ROSTER_LIST_PLAYERS), (Ids{3}));
    EXPECT_TRUE(Codes(PT_ROSTER_LIST_HENCHMEN).empty());
    EXPECT_TRUE(Notes(PT_ROSTER_NOTIFY_EMPTY).empty());
    PartyCliOnPlayerRemove(OWN, 3);
    EXPECT_EQ(Notes(PT_ROSTER_NOTIFY_EMPTY), (std::vector<uintptr_t>{0}));
    uint32_t changed = 0;
    FrameSendMsg(m_roster, PT_ROSTER_MSG_TAKE_CHANGED, nullptr, &changed);
    EXPECT_EQ(changed, 1u);
    FrameSendMsg(m_roster, PT_ROSTER_MSG_TAKE_CHANGED, nullptr, &changed);
    EXPECT_EQ(changed, 0u);
}

TEST_F(RosterTest, EventsOfOtherPartiesAreIgnored) {
    Build(9, {12});
    Roster();
    m_notes.clear();
    PartyCliOnPlayerAdd(9, 13, 0);
    PartyCliOnHenchmanAdd(9, 41, u"Orr", 0, 0);
    EXPECT_EQ(Codes(PT_ROSTER_LIST_PLAYERS), (Ids{3}));
    EXPECT_TRUE(Codes(PT_ROSTER_LIST_HENCHMEN).empty());
    const uint32_t other = FrameCreate(m_parent, 0x300, 2, PartyRosterProc, 9, nullptr);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(FrameGetChild(other, PT_ROSTER_LIST_PLAYERS), 13));
}

TEST_F(RosterTest, SelectionMovesAcrossListsTellingBothEntries) {
    PartyCliOnHenchmanAdd(OWN, 40, u"Tess", 0, 0);
    Roster();
    m_notes.clear();
    Request(PT_ROSTER_LIST_PLAYERS, 3, {MEMBER_TYPE_PLAYER, 1, 3});
    EXPECT_TRUE(Same(Selection(), {MEMBER_TYPE_PLAYER, 1, 3}));
    Request(PT_ROSTER_LIST_HENCHMEN, 40, {MEMBER_TYPE_HENCHMAN, 1, 40});
    EXPECT_TRUE(Same(Selection(), {MEMBER_TYPE_HENCHMAN, 1, 40}));
    // A deselect of something not selected changes nothing.
    Request(PT_ROSTER_LIST_PLAYERS, 3, {MEMBER_TYPE_PLAYER, 0, 3});
    EXPECT_TRUE(Same(Selection(), {MEMBER_TYPE_HENCHMAN, 1, 40}));
    EXPECT_EQ(Notes(PT_ROSTER_NOTIFY_SELECTION).size(), 2u);
    // All henchmen gone: the selection empties without another being chosen.
    const uint32_t clear[1] = {0};
    FrameBroadcastMsg(UI_MSG_PARTY_HENCHMEN_CLEAR, clear, nullptr);
    EXPECT_TRUE(Same(Selection(), {0, 0, 0}));
    EXPECT_EQ(Notes(PT_ROSTER_NOTIFY_SELECTION).size(), 1u);
    EXPECT_TRUE(Codes(PT_ROSTER_LIST_HENCHMEN).empty());
}

TEST_F(RosterTest, IncomingInvitationsKeepOneSelected) {
    for (uint32_t party : {7u, 8u, 9u})
        Build(party, {10 + party});
    Roster(0, 0x300 | ROSTER_STYLE_INCOMING_INVITES_ONLY);
    EXPECT_EQ(List(PT_ROSTER_LIST_PLAYERS), 0u);
    for (uint32_t party : {7u, 8u, 9u})
        Invite(party, false);
    EXPECT_EQ(Codes(PT_ROSTER_LIST_INVITES_IN), (Ids{7, 8, 9}));
    EXPECT_TRUE(Same(Selection(), {MEMBER_TYPE_INVITE_IN, 1, 7}));
    EXPECT_EQ(Notes(PT_ROSTER_NOTIFY_EMPTY), (std::vector<uintptr_t>{1}));
    Uninvite(7, false); // the next one
    EXPECT_TRUE(Same(Selection(), {MEMBER_TYPE_INVITE_IN, 1, 8}));
    Request(PT_ROSTER_LIST_INVITES_IN, 9, {MEMBER_TYPE_INVITE_IN, 1, 9});
    Uninvite(9, false); // the last: the previous one
    EXPECT_TRUE(Same(Selection(), {MEMBER_TYPE_INVITE_IN, 1, 8}));
    m_notes.clear();
    Uninvite(8, false); // the only one: nothing
    EXPECT_TRUE(Same(Selection(), {0, 0, 0}));
    EXPECT_EQ(Notes(PT_ROSTER_NOTIFY_EMPTY), (std::vector<uintptr_t>{0}));
    EXPECT_FALSE(Notes(PT_ROSTER_NOTIFY_SELECTION).empty());
    // An invitation naming the own party (id 0) has no other party to show.
    const uint32_t own = 0;
    FrameBroadcastMsg(UI_MSG_PARTY_INVITE_RECEIVED, &own, nullptr);
    EXPECT_TRUE(Codes(PT_ROSTER_LIST_INVITES_IN).empty());
}

TEST_F(RosterTest, OutgoingInvitationsListWithTheMembers) {
    Build(7, {17});
    Invite(7, true);
    Roster();
    EXPECT_EQ(Codes(PT_ROSTER_LIST_INVITES_OUT), (Ids{7}));
    EXPECT_EQ(List(PT_ROSTER_LIST_INVITES_IN), 0u);
    Uninvite(7, true);
    EXPECT_TRUE(Codes(PT_ROSTER_LIST_INVITES_OUT).empty());
    EXPECT_EQ(Codes(PT_ROSTER_LIST_PLAYERS), (Ids{3}));
}

TEST_F(RosterTest, ARosterThatShowsItsNameShowsTheTeamsName) {
    Place(MISSION_MAP_GAME);
    MissionTeamParty* team = MissionCliGetContext()->teams.Add(7, 70);
    ASSERT_TRUE(team);
    std::u16string(u"Reds").copy(team->name, 4);
    Roster(7, 0x300 | ROSTER_STYLE_SHOW_NAME);
    std::u16string name;
    CtlTextMlGetCodedText(List(PT_ROSTER_NAME), &name);
    EXPECT_EQ(name, PtUtilGetPartyName(7));
    EXPECT_NE(name.find(u"Reds"), std::u16string::npos);
    // The name is disabled with the roster and takes no mouse input then.
    FrameEnable(m_roster, 0);
    EXPECT_FALSE(FrameIsEnabled(List(PT_ROSTER_NAME)));
    EXPECT_EQ(FrameLookup(List(PT_ROSTER_NAME))->mouseFlags, 0u);
    FrameEnable(m_roster, 1);
    EXPECT_EQ(FrameLookup(List(PT_ROSTER_NAME))->mouseFlags, FRAME_MOUSE_FLAGS_DEFAULT);
}

TEST_F(RosterTest, HeadersAreHiddenUntilTheirListHasAgents) {
    Roster();
    EXPECT_FALSE(FrameIsShown(List(PT_ROSTER_HEADER_ALLIES)));
    EXPECT_FALSE(FrameIsShown(List(PT_ROSTER_HEADER_PETS)));
    EXPECT_TRUE(FrameIsShown(List(PT_ROSTER_LIST_ALLIES)));
    // Closing a header hides its list.
    FrameNotify(List(PT_ROSTER_HEADER_PETS), UI_GROUP_NOTIFY_OPEN, 0, 0);
    EXPECT_FALSE(FrameIsShown(List(PT_ROSTER_LIST_PETS)));
    FrameNotify(List(PT_ROSTER_HEADER_PETS), UI_GROUP_NOTIFY_OPEN, 1, 0);
    EXPECT_TRUE(FrameIsShown(List(PT_ROSTER_LIST_PETS)));
}

TEST_F(RosterTest, ListsStackDownwardInTheirOrderAndEnableTogether) {
    Build(7, {17});
    Invite(7, true);
    PartyCliOnHenchmanAdd(OWN, 40, u"Tess", 0, 0);
    Roster();
    // Both team-agent lists shown with their headers, though empty.
    FrameShow(List(PT_ROSTER_HEADER_PETS), 1);
    FrameShow(List(PT_ROSTER_HEADER_ALLIES), 1);
    Step();
    auto top = [&](uint32_t code) {
        FramePoint pos = {}, size = {}, parent = {};
        FrameGetRect(List(code), &pos, &size, &parent, nullptr);
        return pos.y + size.y;
    };
    const uint32_t order[] = {PT_ROSTER_LIST_PLAYERS,    PT_ROSTER_LIST_HENCHMEN,
                              PT_ROSTER_HEADER_PETS,     PT_ROSTER_LIST_PETS,
                              PT_ROSTER_HEADER_ALLIES,   PT_ROSTER_LIST_ALLIES,
                              PT_ROSTER_LIST_INVITES_OUT};
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_GE(top(order[i - 1]), top(order[i])) << order[i];
    EXPECT_GT(top(PT_ROSTER_LIST_PLAYERS), top(PT_ROSTER_LIST_HENCHMEN));
    // Disabling the roster disables every row and takes their mouse input.
    FrameEnable(m_roster, 0);
    const uint32_t player = CtlFrameListGetItemFrameId(List(PT_ROSTER_LIST_PLAYERS), 3);
    EXPECT_FALSE(FrameIsEnabled(player));
    EXPECT_FALSE(FrameIsEnabled(CtlFrameListGetItemFrameId(List(PT_ROSTER_LIST_INVITES_OUT), 7)));
    FrameEnable(m_roster, 1);
    EXPECT_TRUE(FrameIsEnabled(player));
}

// The name control measures as the agent status bar below it does, 4 units taller (to whole
// pixels) where a pixel is larger than a frame unit.
TEST_F(RosterTest, TheAgentNameGrowsWhereAPixelIsLargerThanAUnit) {
    const uint32_t name = FrameCreate(m_parent, 0x300, 1, PartyAgentNameProc, 9, nullptr);
    const uint32_t bar =
        FrameCreate(m_parent, 0x300, 2, PtGetServices().agentStatusProc, 9, nullptr);
    EXPECT_EQ(FrameMeasure(name, {200, 0}).y, FrameMeasure(bar, {200, 0}).y);
    FrameSetScreenSize(800, 600);
    ASSERT_GT(FrameGetPixelSize(), 1.0f);
    EXPECT_EQ(FrameMeasure(name, {200, 0}).y, FrameSnapToPixel(FrameMeasure(bar, {200, 0}).y + 4));
}

class PlayerEntryTest : public RosterTest {
protected:
    uint32_t Entry(uint32_t player) const {
        return CtlFrameListGetItemFrameId(List(PT_ROSTER_LIST_PLAYERS), player);
    }
};

TEST_F(PlayerEntryTest, HeroesTakeSlotsAndRepeatsOrOverflowAreNotShown) {
    Roster();
    const uint32_t entry = Entry(3);
    ASSERT_TRUE(entry);
    for (uint32_t n = 0; n < 7; ++n)
        PartyCliOnHeroAdd(OWN, 3, 30 + n, 1 + n, 0);
    for (uint32_t n = 0; n < 7; ++n)
        EXPECT_TRUE(FrameGetChild(entry, 30 + n + PT_PLAYER_HERO_CODE_FIRST)) << n;
    // An eighth hero, a repeated one and one whose id does not fit a hero key.
    PartyCliOnHeroAdd(OWN, 3, 40, 9, 0);
    PartyCliOnHeroAdd(OWN, 3, 31, 2, 0);
    EXPECT_FALSE(FrameGetChild(entry, 40 + PT_PLAYER_HERO_CODE_FIRST));
    const uint32_t removed[4] = {0, 31, 3, 2};
    FrameBroadcastMsg(UI_MSG_PARTY_HERO_REMOVE, removed, nullptr);
    EXPECT_FALSE(FrameGetChild(entry, 31 + PT_PLAYER_HERO_CODE_FIRST));
    PartyCliOnHeroAdd(OWN, 3, 0xFFFF, 11, 0);
    EXPECT_FALSE(FrameGetChild(entry, 0xFFFF + PT_PLAYER_HERO_CODE_FIRST));
    PartyCliOnHeroAdd(OWN, 3, 41, 12, 0);
    EXPECT_TRUE(FrameGetChild(entry, 41 + PT_PLAYER_HERO_CODE_FIRST));
    // Heroes of another player stay with theirs.
    PartyCliOnPlayerAdd(OWN, 4, PARTY_PLAYER_FLAG0);
    PartyCliOnHeroAdd(OWN, 4, 50, 13, 0);
    EXPECT_FALSE(FrameGetChild(entry, 50 + PT_PLAYER_HERO_CODE_FIRST));
    EXPECT_TRUE(FrameGetChild(Entry(4), 50 + PT_PLAYER_HERO_CODE_FIRST));
}

TEST_F(PlayerEntryTest, RemovingTheSelectedHeroClearsTheSelection) {
    PartyCliOnHeroAdd(OWN, 3, 30, 1, 0);
    Roster();
    const uint32_t hero = FrameGetChild(Entry(3), 30 + PT_PLAYER_HERO_CODE_FIRST);
    ASSERT_TRUE(hero);
    const PartySelection request = {MEMBER_TYPE_HERO, 1, 3u << 16 | 30};
    FrameNotify(hero, PT_ENTRY_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&request), 0);
    EXPECT_TRUE(Same(Selection(), request));
    const uint32_t removed[4] = {0, 30, 3, 1};
    FrameBroadcastMsg(UI_MSG_PARTY_HERO_REMOVE, removed, nullptr);
    EXPECT_TRUE(Same(Selection(), {0, 0, 0}));
}

TEST_F(PlayerEntryTest, APlayerLeavingWithItsHeroSelectedTakesTheSelectionAlong) {
    PartyCliOnPlayerAdd(OWN, 4, PARTY_PLAYER_FLAG0);
    PartyCliOnHeroAdd(OWN, 4, 30, 1, 0);
    Roster();
    const uint32_t hero = FrameGetChild(Entry(4), 30 + PT_PLAYER_HERO_CODE_FIRST);
    ASSERT_TRUE(hero);
    const PartySelection request = {MEMBER_TYPE_HERO, 1, 4u << 16 | 30};
    FrameNotify(hero, PT_ENTRY_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&request), 0);
    m_notes.clear();
    // The server drops the player before (or without) its heroes.
    PartyCliOnPlayerRemove(OWN, 4);
    EXPECT_TRUE(Same(Selection(), {0, 0, 0})) << "the hero's row left with its player";
    EXPECT_EQ(Notes(PT_ROSTER_NOTIFY_SELECTION).size(), 1u);
    // Selecting another member must not look for the gone hero's row.
    Request(PT_ROSTER_LIST_PLAYERS, 3, {MEMBER_TYPE_PLAYER, 1, 3});
    EXPECT_TRUE(Same(Selection(), {MEMBER_TYPE_PLAYER, 1, 3}));
}

TEST_F(PlayerEntryTest, TheAssistButtonShowsWhileThePlayerCallsATarget) {
    PartyCliOnPlayerAdd(OWN, 4, PARTY_PLAYER_FLAG0);
    Roster();
    const uint32_t assist = FrameGetChild(Entry(4), PT_PLAYER_ASSIST);
    ASSERT_TRUE(assist);
    EXPECT_FALSE(FrameIsShown(assist));
    EXPECT_FALSE(FrameGetChild(Entry(4), PT_PLAYER_READY)); // not the own player
    const PartyCliMarkEvent called = {4, 77, 0};
    FrameBroadcastMsg(UI_MSG_PARTY_MARK, &called, nullptr);
    EXPECT_TRUE(FrameIsShown(assist));
    const PartyCliMarkEvent cleared = {0, 0, 4};
    FrameBroadcastMsg(UI_MSG_PARTY_MARK, &cleared, nullptr);
    EXPECT_FALSE(FrameIsShown(assist));
}

// The button's own answers stand over the engine button's: its art's size (the engine button
// would measure the caption after it), and the side it stands on.
TEST_F(PlayerEntryTest, TheAssistButtonMeasuresItsArtAndTellsItsSide) {
    PartyCliOnPlayerAdd(OWN, 4, PARTY_PLAYER_FLAG0);
    Roster();
    const uint32_t assist = FrameGetChild(Entry(4), PT_PLAYER_ASSIST);
    ASSERT_TRUE(assist);
    const FramePoint size = FrameMeasure(assist, {0, 0});
    const FrameRectF insets = FrameGetNonClientInsets(assist);
    EXPECT_EQ(size.x - insets.x1 - insets.x2, 32.0f);
    EXPECT_EQ(size.y - insets.y1 - insets.y2, 16.0f);
    for (uint32_t right : {1u, 0u}) {
        FrameSendMsg(assist, PT_ASSIST_MSG_SET_RIGHT,
                     reinterpret_cast<const void*>(uintptr_t(right)), nullptr);
        uint32_t isRight = 7;
        FrameSendMsg(assist, PT_ASSIST_MSG_GET_RIGHT, nullptr, &isRight);
        EXPECT_EQ(isRight, right);
    }
}

// Each row's button asks for its caption once when it is made and again after every change
// of the key table: the name of the key bound to the assist command, else the empty text.
TEST_F(PlayerEntryTest, TheAssistCaptionNamesTheKeyBoundToAssistAndFollowsTheTable) {
    auto bind = [](uint32_t key) {
        uint32_t table[CONST_KEYS] = {};
        if (key)
            table[key] = 159;
        FrameSetKeyRemap(CONST_KEYS, table);
    };
    auto waiting = [](const std::u16string& caption) {
        const std::vector<std::u16string>& coded = frtest::T().coded;
        return std::count(coded.begin(), coded.end(), caption);
    };
    bind(30);
    frtest::AnswerDecodes();
    PartyCliOnPlayerAdd(OWN, 4, PARTY_PLAYER_FLAG0);
    Roster();
    EXPECT_EQ(waiting(ConstKeyEncodeName(30)), 2) << "one caption for each of the two rows";
    frtest::AnswerDecodes();
    bind(31);
    EXPECT_EQ(waiting(ConstKeyEncodeName(31)), 2);
    frtest::AnswerDecodes();
    bind(0);
    EXPECT_EQ(waiting(TextEncode(PT_TEXT_EMPTY)), 2);
}

// Each row turns its name's click into a selection request and takes the enable state to its
// name; a player's row finds the side of its assist button after a layout.
TEST_F(PlayerEntryTest, RowsAnswerTheirNamesAndFollowEnableAndLayout) {
    PartyCliOnHeroAdd(OWN, 3, 30, 1, 0);
    PartyCliOnHenchmanAdd(OWN, 40, u"Tess", 0, 0);
    Roster();
    const uint32_t player = Entry(3);
    struct Case {
        uint32_t row;
        PartySelection selected;
        bool enabledByRoster; // a list item (a hero's row is its player's child)
    };
    const Case cases[] = {{player, {MEMBER_TYPE_PLAYER, 1, 3}, true},
                          {FrameGetChild(player, 30 + PT_PLAYER_HERO_CODE_FIRST),
                           {MEMBER_TYPE_HERO, 1, 3u << 16 | 30},
                           false},
                          {CtlFrameListGetItemFrameId(List(PT_ROSTER_LIST_HENCHMEN), 40),
                           {MEMBER_TYPE_HENCHMAN, 1, 40},
                           true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.row);
        FrameNotify(FrameGetChild(c.row, PT_MEMBER_NAME), PT_NAME_NOTIFY_CLICKED, 1, 0);
        EXPECT_TRUE(Same(Selection(), c.selected)) << "type " << c.selected.memberType;
    }
    FrameEnable(m_roster, 0);
    for (const Case& c : cases) {
        if (c.enabledByRoster) {
            EXPECT_FALSE(FrameIsEnabled(FrameGetChild(c.row, PT_MEMBER_NAME)))
                << "type " << c.selected.memberType;
        }
    }
    // The roster stands in the screen's left half: the button goes to the row's right.
    Step();
    uint32_t isRight = 0;
    FrameSendMsg(FrameGetChild(player, PT_PLAYER_ASSIST), PT_ASSIST_MSG_GET_RIGHT, nullptr,
                 &isRight);
    EXPECT_EQ(isRight, 1u);
}

TEST_F(PlayerEntryTest, RemovingAHeroMovesTheLaterOnesUp) {
    Roster();
    for (uint32_t n = 0; n < 3; ++n)
        PartyCliOnHeroAdd(OWN, 3, 30 + n, 1 + n, 0);
    Step();
    // How far below the entry's upper edge a hero's row starts (frame y grows upward).
    auto depth = [&](uint32_t agent) {
        FramePoint pos = {}, size = {}, parent = {};
        FrameGetRect(FrameGetChild(Entry(3), agent + PT_PLAYER_HERO_CODE_FIRST), &pos, &size,
                     &parent, nullptr);
        return parent.y - (pos.y + size.y);
    };
    const float second = depth(31);
    ASSERT_GT(second, depth(30));
    const uint32_t removed[4] = {0, 31, 3, 2};
    FrameBroadcastMsg(UI_MSG_PARTY_HERO_REMOVE, removed, nullptr);
    Step();
    EXPECT_EQ(depth(32), second); // the third takes the second's place
}

TEST_F(PlayerEntryTest, TheHeroSelectorOffersInactiveHeroesUntilBusy) {
    const uint32_t mission = gmtestkit::MissionWhere([](const uint32_t* w) {
        return !(w[CONST_MISSION_WORD_FLAGS] & 0x4000000) && w[CONST_MISSION_WORD_PARTY_MAX] >= 4;
    });
    ASSERT_LT(mission, MISSIONS);
    Place(MISSION_MAP_OUTPOST, mission, 3);
    Roster();
    EXPECT_FALSE(FrameGetChild(Entry(3), PT_PLAYER_HERO_SELECT)); // an empty pool
    // Heroes of professions 2 and 1 join the pool: the list offers them by profession.
    for (const auto& [hero, profession] : {std::pair{5u, 2u}, std::pair{6u, 1u}}) {
        CharCliHeroDataDesc desc = {};
        desc.hero = hero;
        desc.level = 10;
        desc.values[0] = profession;
        CharCliHeroDataAdd(desc);
    }
    const uint32_t selector = FrameGetChild(Entry(3), PT_PLAYER_HERO_SELECT);
    ASSERT_TRUE(selector);
    const uint32_t list = FrameGetChild(selector, 0);
    ASSERT_EQ(CtlDropListGetCount(list), 3u);
    EXPECT_EQ(CtlDropListGetItemValue(list, 0), 0u);
    EXPECT_EQ(CtlDropListGetItemValue(list, 1), 6u);
    EXPECT_EQ(CtlDropListGetItemValue(list, 2), 5u);
    EXPECT_TRUE(FrameIsShown(selector));
    const uint32_t busy = 1, free = 0;
    FrameBroadcastMsg(UI_MSG_PARTY_MEMBERSHIP_LOCK, &busy, nullptr);
    EXPECT_FALSE(FrameIsShown(selector));
    FrameBroadcastMsg(UI_MSG_PARTY_MEMBERSHIP_LOCK, &free, nullptr);
    EXPECT_TRUE(FrameIsShown(selector));
    // Choosing a hero asks to add it.
    SentIds();
    FrameNotify(list, CTL_DROPLIST_NOTIFY_CHANGED, 2, 0);
    EXPECT_EQ(SentIds(), (Ids{28}));
}

class InviteEntryTest : public RosterTest {
protected:
    uint32_t Entry(uint32_t party) const {
        return CtlFrameListGetItemFrameId(List(PT_ROSTER_LIST_INVITES_OUT), party);
    }
};

TEST_F(InviteEntryTest, TheTooltipNamesEveryMemberLineByLine) {
    CharCliPlayerAdd(77, 177, {}, u"Ana");
    CharCliPlayerAdd(78, 178, {}, u"Bo<b>");
    Build(7, {77, 78});
    PartyCliOnHeroAdd(7, 77, 30, 1, 0);
    // Each line: professions (here the agent's number), then the name as a literal.
    auto line = [](uint32_t text, uint32_t agent, const std::u16string& name, bool coded) {
        const std::u16string professions = TextEncodeParams(4, TEXT_PARAM_NUM1, agent, 0);
        const std::u16string nested =
            coded ? name : std::u16string(TextEncodeParams(8, TEXT_PARAM_STR1, name.c_str(), 0));
        return std::u16string(TextEncodeParams(text, TEXT_PARAM_CODED1, professions.c_str(),
                                               TEXT_PARAM_CODED1 + 1, nested.c_str(), 0));
    };
    TextBuffer expected;
    TextEncodeToBuffer(&expected, 1);
    TextAppendCodedToBuffer(&expected, line(1222, 177, UiMarkupLiteral(u"Ana"), false).c_str());
    TextAppendToBuffer(&expected, 2);
    TextAppendCodedToBuffer(&expected, line(50540, 30, TextEncode(704), true).c_str());
    TextAppendToBuffer(&expected, 2);
    TextAppendCodedToBuffer(&expected, line(1222, 178, UiMarkupLiteral(u"Bo<b>"), false).c_str());
    EXPECT_EQ(PtInviteTooltipText(7), std::u16string(expected.Ptr()));
}

TEST_F(InviteEntryTest, ACountAndTooltipShowFromTwoMembersOn) {
    ASSERT_NO_FATAL_FAILURE(LoadDemoForms());
    Build(7, {77});
    Invite(7, true);
    Roster();
    const uint32_t entry = Entry(7);
    ASSERT_TRUE(entry);
    const uint32_t count = FrameGetChild(entry, PT_INVITE_COUNT);
    EXPECT_FALSE(FrameIsShown(count));
    EXPECT_FALSE(FrameHasTooltip(entry));
    PartyCliOnPlayerAdd(7, 78, 0);
    EXPECT_TRUE(FrameIsShown(count));
    EXPECT_TRUE(FrameHasTooltip(entry));
    std::u16string coded;
    CtlTextGetCodedText(count, &coded);
    EXPECT_EQ(coded, std::u16string(TextEncodeParams(1221, TEXT_PARAM_NUM1, 2u, 0)));
    PartyCliOnPlayerRemove(7, 78);
    EXPECT_FALSE(FrameIsShown(count));
    EXPECT_FALSE(FrameHasTooltip(entry));
}

TEST_F(InviteEntryTest, TargetingAMemberOfTheInvitedPartySelectsItsRow) {
    Build(7, {77});
    Invite(7, true);
    Roster();
    // The agent view names player 77 for agent 177 once its view exists; a target event for an
    // agent of no player selects nothing.
    const uint32_t none[6] = {999, 1, 0, 0, 999, 1};
    FrameBroadcastMsg(AV_MSG_SELECTION_CHANGED, none, nullptr);
    EXPECT_FALSE(Selection().selected);
    // A click on the row selects it as an invitation sent.
    const FrameMouseMsg press = {0, 0, 0, 0, 1, 1, 0};
    IFrameSend(Entry(7), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_TRUE(Same(Selection(), {MEMBER_TYPE_INVITE_OUT, 1, 7}));
    // The name plate shows the row's selected colour (its profession line is always there).
    const uint32_t plate = FrameGetChild(Entry(7), PT_INVITE_NAME);
    ASSERT_TRUE(plate);
    EXPECT_EQ(gmtestkit::TextMlColor(FrameGetChild(plate, 1)), 0xFFFFEAB8u);
}

} // namespace

} // namespace ptroster_test
