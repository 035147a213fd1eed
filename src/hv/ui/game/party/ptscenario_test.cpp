// The party window against the server's party messages: every record below goes through the
// party client's decoder and handlers as the game server's would, and what the client sends
// back is read off the link, record by record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/testkit/gmpartytest.h"

namespace ptscenario_test {

namespace {

using pttest::PartyTest;
using Ids = std::vector<uint32_t>;
using Slots = std::vector<uintptr_t>;

constexpr uint32_t PLAYER = 41;
constexpr uint32_t ACTION = 1, LEAVE = 2, INVITE = 8, JOIN = 9, ENTER = 0;

uint32_t Mission(const std::function<bool(uint32_t type, uint32_t flags)>& test) {
    return gmtestkit::MissionWhere([&](const uint32_t* w) {
        return test(w[CONST_MISSION_WORD_TYPE], w[CONST_MISSION_WORD_FLAGS]);
    });
}

class PartyScenario : public PartyTest {
protected:
    void Play(const std::vector<Slots>& records) {
        for (const Slots& slots : records)
            ASSERT_TRUE(m_game->Inject(slots.data(), unsigned(slots.size()))) << slots[0];
    }
    // The own party 1: the player leading with two heroes and a henchman.
    void BuildOwnParty() {
        Play({{PARTY_SRV_BUILD_BEGIN, 1},
              {PARTY_SRV_PLAYER_ADD, 1, PLAYER, 1},
              {PARTY_SRV_HERO_ADD, 1, PLAYER, 30, 1, 0},
              {PARTY_SRV_HERO_ADD, 1, PLAYER, 31, 2, 0},
              {PARTY_SRV_HENCHMAN_ADD, 1, 50, uintptr_t(u"Aidan"), 1, 2},
              {PARTY_SRV_BUILD_END, 1},
              {PARTY_SRV_OWN_PARTY, 1, 1}});
    }
    void OtherParty(uint32_t party, uint32_t player) {
        Play({{PARTY_SRV_BUILD_BEGIN, party},
              {PARTY_SRV_PLAYER_ADD, party, player, 1},
              {PARTY_SRV_BUILD_END, party}});
    }
    uint32_t OpenWindow() {
        m_window = FrameCreate(m_parent, 0x20, 89, PtFrameProc, 0, u"Party");
        FrameSetRect(m_window, {100, 100}, {300, 500});
        Step();
        SentIds();
        return m_window;
    }
    uint32_t Formation() const { return FrameGetChild(m_window, PT_FRAME_FORMATION); }
    uint32_t InviteRoster() const {
        return CtlViewGetPage(FrameGetChild(FrameGetChild(Formation(), INVITE), 0));
    }
    void Select(uint32_t roster, uint32_t listCode, PartySelection request) {
        const uint32_t entry =
            CtlFrameListGetItemFrameId(FrameGetChild(roster, listCode), request.id);
        ASSERT_TRUE(entry);
        FrameNotify(entry, PT_ENTRY_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&request), 0);
    }
    void PressButton(uint32_t button) {
        FrameSendMsg(button, PT_BUTTON_MSG_PRESS, nullptr, nullptr);
    }
    uint32_t m_window = 0;
};

TEST_F(PartyScenario, AnOutpostPartyIsFormedAndSentIn) {
    const uint32_t mission = Mission([](uint32_t type, uint32_t flags) {
        return type == 0 && !(flags & (0x80000 | 0x1000000 | 0x100000 | 0x100));
    });
    ASSERT_LT(mission, MISSIONS);
    Place(MISSION_MAP_OUTPOST, mission, PLAYER);
    CharCliPlayerAdd(PLAYER, 141, {}, u"Own"); // the controlled character's agent
    BuildOwnParty();
    OtherParty(7, 77);
    OtherParty(9, 78);
    Play({{PARTY_SRV_INVITE_RECEIVED, 7}, {PARTY_SRV_INVITE_SENT, 9}});
    OpenWindow();
    ASSERT_TRUE(Formation());
    // The roster: the player with both heroes, the henchman, the invitation sent.
    const uint32_t roster = InviteRoster();
    ASSERT_TRUE(roster);
    const uint32_t entry =
        CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_PLAYERS), PLAYER);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(FrameGetChild(entry, 30 + PT_PLAYER_HERO_CODE_FIRST));
    EXPECT_TRUE(FrameGetChild(entry, 31 + PT_PLAYER_HERO_CODE_FIRST));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_HENCHMEN), 50));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_INVITES_OUT), 9));
    const uint32_t join = FrameGetChild(Formation(), JOIN);
    EXPECT_TRUE(FrameIsShown(join));

    // Accepting the invitation of party 7.
    FrameNotify(FrameGetChild(join, PT_JOIN_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    auto sent = m_game->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Ids{154, 7}));
    // Inviting "Tess" by name with Enter.
    const uint32_t invite = FrameGetChild(Formation(), INVITE);
    const uint32_t edit = FrameGetChild(invite, 2);
    CtlEditSetText(edit, u"Tess");
    FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_EQ(SentIds(), (Ids{159}));
    // Kicking the henchman, then withdrawing the invitation sent to party 9.
    Select(roster, PT_ROSTER_LIST_HENCHMEN, {MEMBER_TYPE_HENCHMAN, 1, 50});
    PressButton(FrameGetChild(Formation(), ACTION));
    sent = m_game->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Ids{166, 50}));
    Select(roster, PT_ROSTER_LIST_INVITES_OUT, {MEMBER_TYPE_INVITE_OUT, 1, 9});
    PressButton(FrameGetChild(Formation(), ACTION));
    sent = m_game->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Ids{155, 9}));
    // The mode panel comes with the character's formation option (111); its buttons set 153.
    constexpr uintptr_t CHAR_SRV_PARTY_FORMATION = 111;
    Play({{CHAR_SRV_PARTY_FORMATION, 1}});
    const uint32_t modes = FrameGetChild(Formation(), 7);
    ASSERT_TRUE(modes);
    Step();
    const FrameRectF button = FrameGetScreenRect(FrameGetChild(modes, PT_MODE_PANEL_BUTTON_MODE1));
    Press((button.x1 + button.x2) / 2, 768 - (button.y1 + button.y2) / 2);
    Release((button.x1 + button.x2) / 2, 768 - (button.y1 + button.y2) / 2);
    sent = m_game->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Ids{153, 1}));
    // Ready from the player's own ready menu; asking again once ready sends nothing.
    const uint32_t ready = FrameGetChild(entry, PT_PLAYER_READY);
    ASSERT_TRUE(ready);
    FrameNotify(ready, UI_DROPMENU_NOTIFY_CHOSEN, PT_READY_CODE_READY, 0);
    sent = m_game->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Ids{173, 1}));
    Play({{PARTY_SRV_PLAYER_TOGGLE, 1, PLAYER, 1}});
    FrameNotify(ready, UI_DROPMENU_NOTIFY_CHOSEN, PT_READY_CODE_READY, 0);
    EXPECT_TRUE(SentIds().empty());
    // Entering, then leaving.
    FrameNotify(FrameGetChild(Formation(), ENTER), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(SentIds(), (Ids{163}));
    PressButton(FrameGetChild(Formation(), LEAVE));
    EXPECT_EQ(SentIds(), (Ids{160, 29}));
}

TEST_F(PartyScenario, ABattleOutpostOpensTheBattleChoice) {
    const uint32_t mission = Mission([](uint32_t type, uint32_t flags) {
        return type == 4 && !(flags & (0x80000 | 0x1000000 | 0x100000));
    });
    ASSERT_LT(mission, MISSIONS);
    Place(MISSION_MAP_OUTPOST, mission, PLAYER);
    BuildOwnParty();
    OpenWindow();
    const uint32_t enter = FrameGetChild(Formation(), ENTER);
    FrameNotify(enter, CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(SentIds(), (Ids{150}));
    EXPECT_FALSE(FrameIsEnabled(enter));
    // 439: refused; the button is usable again.
    Play({{PARTY_SRV_BATTLE_REFUSED, 5}});
    EXPECT_TRUE(FrameIsEnabled(enter));
    FrameNotify(enter, CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(SentIds(), (Ids{150}));
    // 440: the choice opens, and the battle guide is asked for.
    gmtestkit::Broadcasts().clear();
    Play({{PARTY_SRV_BATTLE_MODE_ON}});
    bool guide = false;
    for (const auto& b : gmtestkit::Broadcasts())
        guide |= b.id == 0x100001A3 && b.param == 1;
    EXPECT_TRUE(guide);
}

TEST_F(PartyScenario, AGameMapShowsTheRosterThatFollowsTheServer) {
    Place(MISSION_MAP_GAME, 0, PLAYER);
    BuildOwnParty();
    OpenWindow();
    const uint32_t view = FrameGetChild(m_window, PT_FRAME_ROSTER);
    ASSERT_TRUE(view);
    const uint32_t roster = CtlViewGetPage(view);
    Play({{PARTY_SRV_PLAYER_ADD, 1, 42, 1}, {PARTY_SRV_HENCHMAN_REMOVE, 1, 50}});
    EXPECT_TRUE(CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_PLAYERS), 42));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_HENCHMEN), 50));
    Play({{PARTY_SRV_PLAYER_FLAG0_CLEAR, 1, 42},
          {PARTY_SRV_PLAYER_FLAG0_SET, 1, 42},
          {PARTY_SRV_PLAYER_TOGGLE, 1, 42, 1},
          {PARTY_SRV_PLAYER_REMOVE, 1, 42}});
    EXPECT_FALSE(CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_PLAYERS), 42));
    frtest::AnswerDecodes();
    EXPECT_EQ(std::u16string(FrameGetTitle(m_window)),
              u"[" + std::u16string(TextEncode(1207)) + u"]");
}

} // namespace

} // namespace ptscenario_test
