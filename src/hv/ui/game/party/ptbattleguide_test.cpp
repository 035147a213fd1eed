/*
 * Drives the battle choice window through a test game: battles and tournaments are put into the
 * client's state, the window is opened, and cards and buttons are worked by selection calls and
 * notices. The results are read from the order of the cards, the state of the controls and the
 * messages the client sent. State has to be in place before Open, because the cards are made
 * there. The kind and names that outlive a window are reset before each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/ui/game/party/ptint.h"
#include "hv/ui/game/testkit/gmpartytest.h"

namespace ptbattleguide_test {

namespace {

constexpr uint32_t PARTY_CLI_BATTLE_LEAVE = 151;
constexpr uint32_t PARTY_CLI_BATTLE_SELECT = 162;

// Fixture with a party in a type 4 outpost and the battle choice open. Tests add battles and
// tournaments, call Open, and then work on m_dialog.
class BattleGuideTest : public pttest::PartyTest {
protected:
    void SetUp() override {
        pttest::PartyTest::SetUp();
        Outpost(4);
        Build(5, {3}, true);
        PartyCliCtx().stateFlags |= PARTY_STATE_BATTLE_MODE; // the battle choice is open
        // The remembered kind and both names outlive the window, so without this reset one test's
        // choice would be selected in the next. Each name keeps its closing null, which the window
        // asserts on.
        PtBattleKind() = PT_BATTLE_KIND_NONE;
        for (bool b : {false, true}) {
            PtBattleName(b)->Shrink(0);
            PtBattleName(b)->Add(0);
        }
    }
    // Finds a mission of the wanted type in the game's constants and places the player there. A
    // result not below MISSIONS means there is none, and the assert reports the type.
    void Outpost(uint32_t type) {
        const uint32_t mission = gmtestkit::MissionWhere(
            [type](const uint32_t* w) { return w[CONST_MISSION_WORD_TYPE] == type; });
        ASSERT_LT(mission, MISSIONS) << type;
        Place(MISSION_MAP_OUTPOST, mission, 3);
    }
    static void Battle(uint32_t index, uint32_t kind, uint32_t tournament = 0,
                       const char16_t* name = u"Arena") {
        PartyCliBattle battle = {};
        battle.index = index;
        battle.kind = kind;
        // Copies at most one character less than the array holds; the zeroed struct supplies the
        // closing null.
        std::u16string(name).copy(battle.name, PARTY_BATTLE_NAME_CHARS - 1);
        // Shows up again as the number expected in the description of the kind 4 battle.
        battle.value = 12;
        battle.tournamentId = tournament;
        ASSERT_TRUE(PartyCliOnBattleStore(battle));
    }
    // Puts a tournament into the table being shown, growing it to reach the id: id 41 needs 42
    // entries. A second call with the same id replaces the entry, which is how a test changes a
    // state.
    static void Tournament(uint32_t id, uint32_t state) {
        MissionTournamentTable& table =
            MissionCliGetContext()->tournaments[MissionCliGetContext()->tournamentShown];
        if (table.byId.size() <= id)
            table.byId.resize(id + 1);
        table.byId[id] = std::make_unique<MissionTournament>();
        table.byId[id]->id = id;
        table.byId[id]->state = state;
        table.byId[id]->fields[TOURN_FIELD_NAME] = 777;
    }
    static void Changed() { FrameBroadcastMsg(UI_MSG_PARTY_BATTLES, nullptr, nullptr); }
    uint32_t Open() {
        m_dialog = FrameCreate(m_parent, 0x20, 19, PartyBattle, 0, u"PartyBattle");
        FrameSetRect(m_dialog, {0, 0}, {400, 500});
        // Reading the sent messages also empties them, so later checks see just what happened
        // after opening.
        m_game->Sent();
        return m_dialog;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    uint32_t List() const { return CtlViewGetPage(Child(PT_BATTLE_LIST)); }
    // The battle types of the cards, top to bottom.
    std::vector<uint32_t> Types() const {
        std::vector<uint32_t> types;
        // Walks the list in the order of the cards. The item code is the battle index, which gives
        // the kind, and item is cleared so that a failed search ends the loop.
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(List(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            types.push_back(PartyCliGetBattle(code)->kind);
            const uint32_t at = code;
            item = 0;
            CtlFrameListFindItem(List(), CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return types;
    }
    // Takes a battle index, which is the item code of its card.
    void Pick(uint32_t index) { CtlFrameListSetSelection(List(), index); }
    uint32_t ActionText() const { return FrameGetUserData(Child(PT_BATTLE_ACTION)); }
    // Destroys the window directly instead of asking it to close, so its choice is stored by
    // Remember. It may already have closed itself after a join, hence the check.
    void Close() {
        if (FrameIsValid(m_dialog))
            FrameDestroy(m_dialog);
    }

    uint32_t m_dialog = 0;
};

TEST_F(BattleGuideTest, CardsAreSortedByTypeAndSomeKindsNeverShow) {
    Tournament(40, 0);
    Tournament(41, 2);
    // Battles 1 to 9 get these kinds in a mixed order, so the expected order can only come from
    // the sort. Kind 12 lies outside the card tables.
    const uint32_t kinds[] = {0, 2, 3, 4, 5, 8, 9, 1, 12};
    for (uint32_t i = 0; i < std::size(kinds); ++i)
        Battle(i + 1, kinds[i]);
    Battle(10, 6, 40);
    Battle(11, 7, 41);
    Battle(12, 6, 99); // its tournament is not listed
    Battle(0, 0);      // index 0 names no battle the party can join
    Open();
    // 6, 7, 0, 3, 2, 5, 4 by their sort codes; 8, 9, 12 and kind 1 here have no card.
    EXPECT_EQ(Types(), (std::vector<uint32_t>{6, 7, 0, 3, 2, 5, 4}));
    // Kind 1 has texts in this outpost. Its sort code 3 places it between kind 0 with 2 and kind 3
    // with 4.
    Outpost(15);
    Close();
    Open();
    EXPECT_EQ(Types(), (std::vector<uint32_t>{6, 7, 0, 1, 3, 2, 5, 4}));
}

// Calls PtBattleCardText without opening a window. It follows the outpost the player is in at the
// time of the call, so the same battle is tried in both kinds.
TEST_F(BattleGuideTest, CardTextsFollowTheOutpostKind) {
    Tournament(40, 0);
    struct Case {
        uint32_t type, kind;
        std::u16string title, description;
    };
    Battle(1, 2, 0, u"Bay");
    Battle(2, 4, 0, u"Keep");
    Battle(3, 6, 40);
    const std::u16string tournament(TextEncode(777));
    const Case cases[] = {
        {4, 2, TextEncodeParams(59807, TEXT_PARAM_STR1, u"Bay", 0),
         TextEncodeParams(59808, TEXT_PARAM_STR1, u"Bay", 0)},
        {15, 2, TextEncodeParams(59811, TEXT_PARAM_STR1, u"Bay", 0),
         TextEncodeParams(59812, TEXT_PARAM_STR1, u"Bay", 0)},
        {4, 4, TextEncodeParams(59791, TEXT_PARAM_STR1, u"Keep", 0),
         TextEncodeParams(59792, TEXT_PARAM_STR1, u"Keep", TEXT_PARAM_NUM1, 12, 0)},
        {15, 6, TextEncodeParams(59801, TEXT_PARAM_CODED1, tournament.c_str(), 0), u""},
    };
    for (const Case& c : cases) {
        Outpost(c.type);
        uint32_t index = 0;
        const PartyCliBattle* battle = nullptr;
        // The empty loop stops at the first battle of the wanted kind, or with null when there is
        // none, which the assert catches.
        while ((battle = PartyCliNextBattle(&index)) && battle->kind != c.kind) {
        }
        ASSERT_TRUE(battle);
        EXPECT_EQ(PtBattleCardText(*battle, true), c.title) << c.type << " " << c.kind;
        // An empty expected description means it is not compared, as with the kind 6 case.
        if (!c.description.empty()) {
            EXPECT_EQ(PtBattleCardText(*battle, false), c.description) << c.kind;
        }
    }
}

TEST_F(BattleGuideTest, TheActionButtonFollowsTheSelectedType) {
    Tournament(40, 0);
    Tournament(41, 1);
    Battle(1, 0);
    Battle(2, 3);
    Battle(3, 5);
    Battle(4, 6, 40);
    Battle(5, 7, 41);
    Battle(6, 10);
    Open();
    EXPECT_FALSE(FrameIsEnabled(Child(PT_BATTLE_ACTION)));
    EXPECT_EQ(ActionText(), PT_TEXT_BATTLE_PICK);
    struct Case {
        uint32_t index, text;
        bool enabled, tournamentButton, named;
    };
    // Columns: battle index, label, whether the button is enabled, whether the tournament button
    // shows, whether the name row shows.
    const Case cases[] = {
        {1, PT_TEXT_BATTLE_JOIN, true, false, false},
        {2, PT_TEXT_BATTLE_NAMED, false, false, true}, // the edit is empty
        {3, PT_TEXT_BATTLE_NAMED, true, false, false},
        {4, PT_TEXT_BATTLE_TOURNAMENT, true, true, false},
        {5, PT_TEXT_BATTLE_ENTER, false, true, false}, // its tournament's state is 1
        {6, PT_TEXT_BATTLE_TOURNAMENT, false, true, false},
    };
    for (const Case& c : cases) {
        Pick(c.index);
        EXPECT_EQ(ActionText(), c.text) << c.index;
        EXPECT_EQ(FrameIsEnabled(Child(PT_BATTLE_ACTION)) != 0, c.enabled) << c.index;
        EXPECT_EQ(FrameIsShown(Child(PT_BATTLE_TOURNAMENT)) != 0, c.tournamentButton) << c.index;
        EXPECT_EQ(FrameIsShown(Child(PT_BATTLE_NAME)) != 0, c.named) << c.index;
    }
    // A name enables the type that needs one; the notice names the outpost kind.
    Pick(2);
    CtlEditSetText(Child(PT_BATTLE_NAME), u"Guild");
    // The window refreshes on this notice, so the test sends it itself after setting the text.
    FrameNotify(Child(PT_BATTLE_NAME), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(Child(PT_BATTLE_ACTION)));
    std::u16string notice;
    CtlTextGetCodedText(Child(PT_BATTLE_NOTICE), &notice);
    EXPECT_EQ(notice, TextEncode(PT_TEXT_BATTLE_NOTICE_A));
    // A tournament that goes away leaves its battle's button disabled, not fatal.
    Tournament(41, 0);
    // The entry now has state 0 instead of 1, and selecting the battle makes Refresh read it
    // again.
    Pick(5);
    EXPECT_TRUE(FrameIsEnabled(Child(PT_BATTLE_ACTION)));
    MissionCliGetContext()->tournaments[MissionCliGetContext()->tournamentShown].byId[41].reset();
    // Battle 5 is already selected, so another card is picked in between to make the second pick a
    // change that refreshes the button.
    Pick(4);
    Pick(5);
    EXPECT_FALSE(FrameIsEnabled(Child(PT_BATTLE_ACTION)));
}

TEST_F(BattleGuideTest, JoiningSendsTheChoiceAndClosingLeavesIt) {
    Tournament(41, 2);
    Battle(1, 3);
    Battle(2, 7, 41);
    Open();
    Pick(1);
    CtlEditSetText(Child(PT_BATTLE_NAME), u"Guild");
    FrameNotify(Child(PT_BATTLE_NAME), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    CtlBtnClick(Child(PT_BATTLE_ACTION));
    const auto sent = m_game->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], PARTY_CLI_BATTLE_SELECT);
    // Word 0 is the message id and word 1 the chosen battle's index.
    EXPECT_EQ(sent[0][1], 1u);
    // Type 7 asks first; yes joins the battle of that tournament.
    PartyCliCtx().stateFlags &= ~PARTY_STATE_PENDING; // the server answered the first
    Close();
    Open();
    Pick(2);
    CtlBtnClick(Child(PT_BATTLE_ACTION));
    const uint32_t box = Child(PT_BATTLE_BOX);
    ASSERT_TRUE(box);
    // The box carries the tournament's id, 41, and not the battle's index, 2.
    EXPECT_EQ(FrameGetUserData(box), 41u);
    // Nothing may go out until the question is answered.
    EXPECT_TRUE(m_game->Sent().empty());
    FrameNotify(box, DLG_MSG_NOTIFY_BTN6, 0, 0);
    EXPECT_EQ(m_game->SentIds(), (std::vector<uint32_t>{PARTY_CLI_BATTLE_SELECT}));
}

TEST_F(BattleGuideTest, TheCloseBoxAndTheLeaveButtonLeaveTheChoice) {
    Battle(1, 0);
    Open();
    // Starts at 1, so the check below proves that the window wrote the 0.
    uint32_t veto = 1;
    IFrameSend(m_dialog, FRAME_MSG_CLOSE_QUERY, nullptr, &veto);
    EXPECT_EQ(veto, 0u);
    EXPECT_EQ(m_game->SentIds(), (std::vector<uint32_t>{PARTY_CLI_BATTLE_LEAVE}));
    // Runs in a child process, so the failed assert does not end the test or change its state.
    EXPECT_DEATH(IFrameSend(m_dialog, FRAME_MSG_CLOSE_QUERY, nullptr, nullptr), "breakClose");
    PartyCliCtx().stateFlags &= ~PARTY_STATE_PENDING;
    CtlBtnClick(Child(PT_BATTLE_LEAVE));
    // One leave, not two: the button sends it, and the closing that follows adds none.
    EXPECT_EQ(m_game->SentIds(), (std::vector<uint32_t>{PARTY_CLI_BATTLE_LEAVE}));
}

TEST_F(BattleGuideTest, TheLastChoiceIsRememberedAndADoubleClickJoins) {
    Battle(1, 0);
    Battle(2, 5);
    Open();
    Pick(2);
    // The edit is hidden for kind 5, yet its text is stored with the choice.
    CtlEditSetText(Child(PT_BATTLE_NAME), u"Mine");
    Close();
    EXPECT_EQ(PtBattleKind(), 5u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(PtBattleName(false)->Ptr())),
              u"Mine");
    Open();
    uint32_t code = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(List(), &code));
    // Battle 2 is selected again because it is the first of the remembered kind 5.
    EXPECT_EQ(code, 2u);
    const uint32_t card = CtlFrameListGetItemFrameId(List(), 2);
    // Zeroed, so the button is 0, the one the card reacts to.
    FrameMouseMsg press = {};
    press.doubleClick = 1;
    // The card reports a double click, the list relays it, and the window clicks its action
    // button, which joins the selected battle.
    IFrameSend(card, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_EQ(m_game->SentIds(), (std::vector<uint32_t>{PARTY_CLI_BATTLE_SELECT}));
}

TEST_F(BattleGuideTest, OutsideABattleOutpostTheWindowClosesItself) {
    Outpost(0);
    Open();
    // The window made no controls, as type 0 has no battles.
    EXPECT_FALSE(Child(PT_BATTLE_LIST));
    Advance();
    Advance();
    // Holds whether the window has been destroyed by now or is merely hidden.
    EXPECT_FALSE(FrameIsValid(m_dialog) && FrameIsShown(m_dialog));
}

} // namespace

} // namespace ptbattleguide_test
