// The party window against the server's party messages: every record below goes through the
// party client's decoder and handlers as the game server's would, and what the client sends
// back is read off the link, record by record. The same plays then come over the network: the
// client joined to the loopback game server playing tools/gamepeer/party*.gps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "hv/ui/game/view/gmviewint.h"
#include "tools/gamepeer/gamepeerscripts.h"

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
    // The window as the game view makes it (its child 89, style 0x20).
    uint32_t OpenWindow() {
        m_window = FrameCreate(m_parent, 0x20, GM_CONTROL_PARTY_MAIN, PtFrameProc, 0, u"Party");
        FrameSetRect(m_window, {100, 100}, {300, 500});
        Step();
        if (m_game)
            SentIds();
        return m_window;
    }
    uint32_t Formation() const { return FrameGetChild(m_window, PT_FRAME_FORMATION); }
    // The outpost's window on the own party: the player with both heroes, the henchman, the
    // invitation sent and the join panel shown. The player's entry; 0 when it is missing.
    uint32_t OpenOutpostWindow() {
        OpenWindow();
        const uint32_t roster = Formation() ? InviteRoster() : 0;
        const uint32_t entry =
            roster
                ? CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_PLAYERS), PLAYER)
                : 0;
        if (!entry)
            return 0;
        EXPECT_TRUE(FrameGetChild(entry, 30 + PT_PLAYER_HERO_CODE_FIRST));
        EXPECT_TRUE(FrameGetChild(entry, 31 + PT_PLAYER_HERO_CODE_FIRST));
        EXPECT_TRUE(CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_HENCHMEN), 50));
        EXPECT_TRUE(
            CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_INVITES_OUT), 9));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(Formation(), JOIN)));
        return entry;
    }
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
    // A click in the middle of a child, through the pointer.
    void Click(uint32_t frame) {
        Step();
        const FrameRectF rect = FrameGetScreenRect(frame);
        const float x = (rect.x1 + rect.x2) / 2, y = 768 - (rect.y1 + rect.y2) / 2;
        Press(x, y);
        Release(x, y);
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
    const uint32_t entry = OpenOutpostWindow();
    ASSERT_TRUE(entry);
    const uint32_t roster = InviteRoster();
    const uint32_t join = FrameGetChild(Formation(), JOIN);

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
    Click(FrameGetChild(modes, PT_MODE_PANEL_BUTTON_MODE1));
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

// The plays over the network: the game peer speaks for the server, the window's clicks go out
// on the joined connection, and the script checks what arrives, in order.
class PartyNetScenario : public PartyScenario {
protected:
    void SetUp() override {
        PartyScenario::SetUp();
        m_game.reset(); // the game peer is the server end
        // The scene's archive and lent clock belong to the default context; the clients' states
        // stay the test's own.
        PropContextSet(nullptr);
        m_net.Up();
        PropContextSet(m_props);
        MissionCliSetRowsForTest(nullptr); // the windows read the game's mission table
    }
    void TearDown() override {
        PropContextSet(nullptr);
        m_net.Down();
        PropContextSet(m_props);
        PartyScenario::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    bool Run(const std::function<bool()>& done) { return m_net.Run(done); }
    // Pumps until the peer holds count records of the id.
    bool Arrived(uint32_t id, size_t count = 1) {
        return Run([&] { return m_net.Received(id) >= count; });
    }

    msclitest::NetScene m_net;
};

TEST_F(PartyNetScenario, AnOutpostPartyIsFormedAndSentInOverTheNetwork) {
    ASSERT_TRUE(Connect(GAMEPEER_PARTYOUTPOST_SCRIPT));
    ASSERT_TRUE(Run([] {
        std::vector<uint32_t> received, sent;
        PartyCliGetIncomingInvites(&received);
        PartyCliGetOutgoingInvites(&sent);
        return PartyCliGetOwnPartyId() == 1 && received == Ids{7} && sent == Ids{9};
    })) << "the load, the parties and the invitations arrived";
    const MissionCliContext& place = *MissionCliGetContext();
    EXPECT_EQ(place.map, MISSION_MAP_OUTPOST);
    EXPECT_EQ(place.playerId, PLAYER);
    const uint32_t* words = ConstMissionGetClientData(place.missionId)->words;
    EXPECT_EQ(words[CONST_MISSION_WORD_TYPE], 0u) << "an outpost with a party to form";
    EXPECT_FALSE(words[CONST_MISSION_WORD_FLAGS] & (0x80000 | 0x1000000 | 0x100000 | 0x100));

    const uint32_t entry = OpenOutpostWindow();
    ASSERT_TRUE(entry);
    const uint32_t roster = InviteRoster();
    const uint32_t join = FrameGetChild(Formation(), JOIN);

    FrameNotify(FrameGetChild(join, PT_JOIN_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(Arrived(PARTY_CLI_INVITE_ACCEPT));
    const uint32_t edit = FrameGetChild(FrameGetChild(Formation(), INVITE), 2);
    CtlEditSetText(edit, u"Tess");
    FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    ASSERT_TRUE(Arrived(PARTY_CLI_INVITE_NAME));
    Select(roster, PT_ROSTER_LIST_HENCHMEN, {MEMBER_TYPE_HENCHMAN, 1, 50});
    PressButton(FrameGetChild(Formation(), ACTION));
    ASSERT_TRUE(Arrived(PARTY_CLI_KICK_HENCHMAN));
    Select(roster, PT_ROSTER_LIST_INVITES_OUT, {MEMBER_TYPE_INVITE_OUT, 1, 9});
    PressButton(FrameGetChild(Formation(), ACTION));
    ASSERT_TRUE(Arrived(PARTY_CLI_INVITE_CANCEL));
    // The formation option the script sends next brings the mode panel.
    ASSERT_TRUE(Run([&] { return FrameGetChild(Formation(), 7) != 0; }));
    Click(FrameGetChild(FrameGetChild(Formation(), 7), PT_MODE_PANEL_BUTTON_MODE1));
    ASSERT_TRUE(Arrived(PARTY_CLI_ALT_MISSIONS));
    const uint32_t ready = FrameGetChild(entry, PT_PLAYER_READY);
    ASSERT_TRUE(ready);
    FrameNotify(ready, UI_DROPMENU_NOTIFY_CHOSEN, PT_READY_CODE_READY, 0);
    ASSERT_TRUE(Arrived(PARTY_CLI_PLAYER_TOGGLE));
    ASSERT_TRUE(Run([] { return PartyCliIsPlayerReady(0, PLAYER) != 0; }));
    FrameNotify(ready, UI_DROPMENU_NOTIFY_CHOSEN, PT_READY_CODE_READY, 0);
    FrameNotify(FrameGetChild(Formation(), ENTER), CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(Arrived(PARTY_CLI_ENTER));
    EXPECT_EQ(m_net.Received(PARTY_CLI_PLAYER_TOGGLE), 1u)
        << "once ready, asking again sends nothing";
    PressButton(FrameGetChild(Formation(), LEAVE));
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
    for (const uint32_t id :
         {PARTY_CLI_INVITE_ACCEPT, PARTY_CLI_INVITE_NAME, PARTY_CLI_KICK_HENCHMAN,
          PARTY_CLI_INVITE_CANCEL, PARTY_CLI_ALT_MISSIONS, PARTY_CLI_ENTER, PARTY_CLI_LEAVE})
        EXPECT_EQ(m_net.Received(id), 1u) << id;
}

TEST_F(PartyNetScenario, ABattleOutpostOpensTheBattleChoiceOverTheNetwork) {
    ASSERT_TRUE(Connect(GAMEPEER_PARTYBATTLE_SCRIPT));
    ASSERT_TRUE(Run([] { return PartyCliGetOwnPartyId() == 1; }));
    const MissionCliContext& place = *MissionCliGetContext();
    EXPECT_EQ(place.map, MISSION_MAP_OUTPOST);
    EXPECT_EQ(ConstMissionGetClientData(place.missionId)->words[CONST_MISSION_WORD_TYPE], 4u)
        << "a battle outpost";
    OpenWindow();
    const uint32_t enter = FrameGetChild(Formation(), ENTER);
    ASSERT_TRUE(enter);
    FrameNotify(enter, CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(enter)) << "waiting for the answer";
    ASSERT_TRUE(Arrived(PARTY_CLI_BATTLE_ENTER));
    ASSERT_TRUE(Run([&] { return FrameIsEnabled(enter); })) << "the refusal frees the button";
    gmtestkit::Broadcasts().clear();
    FrameNotify(enter, CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(Arrived(PARTY_CLI_BATTLE_ENTER, 2));
    ASSERT_TRUE(Run([] {
        for (const auto& b : gmtestkit::Broadcasts())
            if (b.id == 0x100001A3 && b.param == 1)
                return true;
        return false;
    })) << "the choice opened and the battle guide was asked for";
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

// The script only sends, all at once: the window opens on the party as it ends up. In order, a
// party without henchmen and with one player is one where 447 and then 463 were handled.
TEST_F(PartyNetScenario, AGameMapShowsTheRosterThatFollowsTheServerOverTheNetwork) {
    ASSERT_TRUE(Connect(GAMEPEER_PARTYMAP_SCRIPT));
    std::string error;
    ASSERT_TRUE(m_net.ScriptPassed(&error)) << error;
    ASSERT_TRUE(Run([] {
        return PartyCliGetOwnPartyId() == 1 && MissionCliGetMap() == MISSION_MAP_GAME &&
               !PartyCliGetHenchmanCount(0) && PartyCliGetPlayerCount(0) == 1;
    })) << "the joiner came and went, the henchman left";
    OpenWindow();
    const uint32_t view = FrameGetChild(m_window, PT_FRAME_ROSTER);
    ASSERT_TRUE(view) << "the game map's roster";
    const uint32_t roster = CtlViewGetPage(view);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_PLAYERS), PLAYER));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_PLAYERS), 42));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_HENCHMEN), 50));
    frtest::AnswerDecodes();
    EXPECT_EQ(std::u16string(FrameGetTitle(m_window)),
              u"[" + std::u16string(TextEncode(1207)) + u"]");
}

} // namespace

} // namespace ptscenario_test
