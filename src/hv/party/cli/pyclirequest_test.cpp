// The party's requests: sent rows sized from their field lists, the bytes on the wire written
// out by hand, the gating codes with what goes out, and the result texts.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/bytes.h"
#include "engine/text/textapi.h"
#include "hv/comm/commapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/party/cli/pyclitest.h"
#include "net/msg/msgtest.h"

namespace {

using pyclitest::Events;
using pyclitest::PartyFixture;
using pyclitest::Seen;

// Scans the rows of PartyCliSendDescs for the one whose first word is the id, and points into that
// table. An id without a row gives nullptr, so the caller checks before reading cmds.
const MsgSendEntry* FindSent(uint32_t id) {
    unsigned count = 0;
    const MsgSendEntry* entries = PartyCliSendDescs(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (entries[i].cmds[0] == id)
            return &entries[i];
    }
    return nullptr;
}

TEST(PartyCliProto, SentRowsSizeAsTheirFieldListsSay) {
    // Every scalar in a 32-bit slot, a string<=N as N UTF-16 units, a blob as its bytes.
    const struct {
        uint32_t id;
        // The total takes in the slot of the id itself: INVITE_NAME is its id and 20 units of two
        // bytes, SEARCH_ADVERTISE its id, a scalar, 32 units and another scalar.
        uint32_t bytes;
    } cases[] = {
        {PARTY_CLI_BATTLE_ENTER, 4},
        {PARTY_CLI_BATTLE_LEAVE, 4},
        {PARTY_CLI_REQUEST_CHOICES, 4},
        {PARTY_CLI_ALT_MISSIONS, 8},
        {PARTY_CLI_INVITE_ACCEPT, 8},
        {PARTY_CLI_INVITE_CANCEL, 8},
        {PARTY_CLI_INVITE_DECLINE, 8},
        {PARTY_CLI_INVITE_AGENT, 8},
        {PARTY_CLI_INVITE_PLAYER, 8},
        {PARTY_CLI_INVITE_NAME, 4 + 40},
        {PARTY_CLI_LEAVE, 4},
        {PARTY_CLI_CANCEL_ENTER, 4},
        {PARTY_CLI_BATTLE_SELECT, 8 + 128},
        {PARTY_CLI_ENTER, 8},
        {PARTY_CLI_ENTER_MISSION, 16},
        {PARTY_CLI_REDIRECT_ACCEPT, 4},
        {PARTY_CLI_KICK_HENCHMAN, 8},
        {PARTY_CLI_KICK_PLAYER, 8},
        {PARTY_CLI_SEARCH_ADVERTISE, 4 + 4 + 64 + 4},
        {PARTY_CLI_SEARCH_WITHDRAW, 4},
        {PARTY_CLI_SEARCH_REQUEST, 8},
        {PARTY_CLI_SEARCH_REQUEST_CANCEL, 8},
        {PARTY_CLI_SEARCH_CATEGORY, 8},
        {PARTY_CLI_PLAYER_TOGGLE, 8},
        {PARTY_CLI_DEST_GUID, 4 + 16 + 4},
        {PARTY_CLI_DEST_MAP, 4 + 5 * 4},
        {PARTY_CLI_DEST_DEFAULT, 8},
    };
    unsigned count = 0;
    PartyCliSendDescs(&count);
    // The cases name 27 ids and each must find a row, so a row added to the table fails here until
    // it gets a case.
    EXPECT_EQ(count, 27u);
    for (const auto& c : cases) {
        const MsgSendEntry* entry = FindSent(c.id);
        ASSERT_NE(entry, nullptr) << "message " << c.id;
        EXPECT_EQ(MsgPackedBytes(entry->cmds, entry->count), c.bytes) << "message " << c.id;
    }
    // The record size constants have to agree with the rows above: 136 is the 8 + 128 of
    // BATTLE_SELECT, 44 the 4 + 40 of INVITE_NAME.
    EXPECT_EQ(PARTY_MSG_SELECT_BYTES, 136u);
    EXPECT_EQ(PARTY_MSG_INVITE_NAME_BYTES, 44u);
    EXPECT_EQ(PARTY_MSG_DEST_GUID_BYTES, 24u);
    EXPECT_EQ(PARTY_MSG_DEST_MAP_BYTES, 24u);
    EXPECT_EQ(PARTY_MSG_ENTER_MISSION_BYTES, 16u);
}

// The party channel on a test link whose client end stands in for the game connection.
class PartyCliRequests : public ::testing::Test {
protected:
    // m_links is declared before m_link, so the link exists when its pointer is taken; m_links
    // owns it. Destruction runs the other way: the link is gone before m_fixture resets the party
    // client.
    PartyCliRequests()
        : m_links(NetCliGameRecvDescs(), NETCLI_GAME_RECV_COUNT), m_link(m_links.Link()) {}
    static std::vector<uint32_t>& Chat() { return pyclitest::LinkFixture::Chat(); }
    // The ids sent since the last call.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const auto& record : m_link->Captured())
            ids.push_back(LoadU32(record.data()));
        return ids;
    }

    PartyFixture m_fixture;
    pyclitest::LinkFixture m_links;
    TestMsgLink* m_link;
};

// Each case builds its state anew, makes one request and checks the code, the id sent, the pending
// bits left and the refusal broadcast. 80 is the code of a request that went out.
TEST_F(PartyCliRequests, GatedRequestsGiveTheirCodeAndSendOnlyWhenAllowed) {
    // The order matters: the refusal check below takes everything from SELECT on as a travel
    // request, so a new travel request belongs after SELECT and any other before it.
    enum Request { ENTER_BATTLE, LEAVE_BATTLE, CANCEL, SELECT, SELECT_ZERO, ENTER, ENTER_MISSION };
    const struct {
        const char* what;
        bool leader;
        bool battleMode;
        uint32_t mode;
        uint32_t pending; // state bits already set
        Request request;
        uint32_t code;
        uint32_t sent;  // 0: nothing
        // A request that goes out leaves its own bit: 1 for entering or leaving battle mode, 2 for
        // cancelling, 4 for travel. Refusals keep what was pending, except that the second travel
        // request finds 4 and leaves 0.
        uint32_t after; // pending bits afterwards
    } cases[] = {
        {"leader enters battle mode", true, false, 0, 0, ENTER_BATTLE, 80, 150, 1},
        {"not the leader", false, false, 0, 0, ENTER_BATTLE, 55, 0, 0},
        {"already in battle mode", true, true, 0, 0, ENTER_BATTLE, 42, 0, 0},
        {"a request pending", true, false, 0, 4, ENTER_BATTLE, 2, 0, 4},
        {"leader leaves battle mode", true, true, 0, 0, LEAVE_BATTLE, 80, 151, 1},
        {"leave outside battle mode", true, false, 0, 0, LEAVE_BATTLE, 42, 0, 0},
        {"cancel", false, false, 2, 0, CANCEL, 80, 161, 2},
        {"cancel while travelling", false, false, 2, 4, CANCEL, 42, 0, 4},
        {"select a listed battle", true, true, 0, 0, SELECT, 80, 162, 4},
        {"select battle 0", true, true, 0, 0, SELECT_ZERO, 42, 0, 0},
        {"select outside battle mode", true, false, 0, 0, SELECT, 42, 0, 0},
        {"select while entering", true, true, 1, 0, SELECT, 42, 0, 0},
        {"select, not the leader", false, true, 0, 0, SELECT, 55, 0, 0},
        {"second travel request", true, true, 0, 4, SELECT, 2, 0, 0}, // refused: bit 2 cleared
        {"enter", true, false, 0, 0, ENTER, 80, 163, 4},
        {"enter a mission", true, false, 0, 0, ENTER_MISSION, 80, 164, 4},
        {"enter while entering", true, false, 2, 0, ENTER, 42, 0, 0},
        {"enter, not the leader", false, false, 0, 0, ENTER_MISSION, 55, 0, 0},
        {"enter with a request pending", true, false, 0, 1, ENTER, 2, 0, 1},
    };
    for (const auto& c : cases) {
        // Battle mode is only ever switched on below, so the cases outside it depend on this
        // reset.
        PartyCliReset();
        PartyFixture::MakeOwnParty(7, {10, 11}, c.leader);
        PartyCliBattle battle = {};
        battle.index = 3;
        // Lists battle 3, the one SELECT names. Battle 0 is not stored, and SELECT_ZERO gets 42
        // even for a leader in battle mode.
        PartyCliOnBattleStore(battle);
        if (c.battleMode)
            PartyCliOnBattleMode(true);
        PartyCliCtx().mode = c.mode;
        PartyCliSetStateBit(c.pending, true);
        // Throws away whatever the setup sent; with the events cleared too, the checks below see
        // the request alone.
        SentIds();
        Events().clear();
        uint32_t code = 0;
        switch (c.request) {
        case ENTER_BATTLE:
            code = PartyCliBattleEnter();
            break;
        case LEAVE_BATTLE:
            code = PartyCliBattleLeave();
            break;
        case CANCEL:
            code = PartyCliCancelEnter();
            break;
        case SELECT:
            code = PartyCliBattleSelect(3, u"go");
            break;
        case SELECT_ZERO:
            code = PartyCliBattleSelect(0, u"go");
            break;
        case ENTER:
            code = PartyCliEnter(1);
            break;
        case ENTER_MISSION:
            code = PartyCliEnterMission(12, 5, 0);
            break;
        }
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(SentIds(), c.sent ? std::vector<uint32_t>{c.sent} : std::vector<uint32_t>{})
            << c.what;
        EXPECT_EQ(PartyCliGetStateFlags() & PARTY_STATE_PENDING, c.after) << c.what;
        // Refusals reach the interface: the battle-mode and cancel ones as a notice, the
        // travel ones as a travel result.
        const bool travel = c.request >= SELECT;
        const uint32_t refusal = travel ? UI_MSG_PARTY_TRAVEL_RESULT : UI_MSG_PARTY_NOTICE;
        EXPECT_EQ(Seen(refusal).size(), c.code == 80 ? 0u : 1u) << c.what;
    }
    PartyCliReset();
    // Having no own party is told apart from not leading one: the code is 42, not the 55 of a
    // member who does not lead.
    EXPECT_EQ(PartyCliBattleEnter(), 42u) << "without a party nothing is asked";
    EXPECT_TRUE(SentIds().empty());
}

TEST_F(PartyCliRequests, NoticesArePostedToThePartyChatChannel) {
    PartyFixture::MakeOwnParty(7, {10}, false);
    PartyCliBattleEnter(); // 55
    ASSERT_EQ(Chat().size(), 1u);
    EXPECT_EQ(Chat()[0], 10u);
    const auto notices = Seen(UI_MSG_PARTY_NOTICE);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].words[0], 55u);
    EXPECT_FALSE(notices[0].codedText.empty());
    // The player does not lead and travel is pending, so the request is refused, yet the chat
    // count has to stay at 1.
    PartyCliSetStateBit(PARTY_STATE_TRAVEL_PENDING, true);
    PartyCliEnter(0); // a travel refusal: no chat post
    EXPECT_EQ(Chat().size(), 1u);
}

TEST_F(PartyCliRequests, LeaderOnlyRequestsAndTheOnesWithoutChecks) {
    PartyFixture::MakeOwnParty(7, {10}, false);
    // Party 8 is built but not made the own one; the link with false then puts it among the
    // invites received, which the end of the test reads back.
    PartyCliOnBuildBegin(8);
    PartyCliOnBuildEnd(8);
    PartyCliOnInviteLink(8, false);
    PartyCliAcceptInvite(8);
    PartyCliInvitePlayer(20);
    PartyCliKickHenchman(5);
    PartyCliLeave(); // alone: nothing to leave
    EXPECT_TRUE(SentIds().empty());
    PartyCliAddTeamAgent(0, 600); // team agents do not make a party to leave
    PartyCliLeave();
    EXPECT_TRUE(SentIds().empty());
    // These four need neither leadership nor company, and go out in the order of the calls.
    PartyCliSetAltMissions(1);
    PartyCliSetPlayerToggle(1);
    PartyCliRequestChoices();
    PartyCliSendDestDefault(3);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{153, 173, 152, 176}));
    EXPECT_TRUE(PartyCliTestFlag4());

    // Leading now, the player repeats the requests dropped above: accept, invite, kick and leave
    // go out as 154, 158, 166 and 160. Leave has something to leave, since the party holds
    // henchman 5.
    PartyCliOnLeader(1);
    PartyCliOnHenchmanAdd(7, 5, u"H", 0, 0);
    PartyCliAcceptInvite(8);
    PartyCliCancelInvite(8); // not in the sent list
    PartyCliInvitePlayer(20);
    PartyCliKickHenchman(5);
    PartyCliLeave();
    PartyCliOnChoices({4, 5}, {1, 2, 3});
    // Drops anything broadcast while the choices were stored, so the one PARTY_CHOICES event
    // counted below comes from the request.
    Events().clear();
    PartyCliRequestChoices(); // known: the lists again, nothing sent
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{154, 158, 166, 160}));
    EXPECT_EQ(Seen(UI_MSG_PARTY_CHOICES).size(), 1u);
    std::vector<uint32_t> received;
    // Accepting sent 154 but did not take 8 off the received list.
    PartyCliGetInvitesReceived(&received);
    EXPECT_EQ(received, std::vector<uint32_t>{8});
}

TEST_F(PartyCliRequests, RequestsGoOutAsTheFieldsSay) {
    PartyFixture::MakeOwnParty(7, {10}, true);
    m_link->ClientPlain();
    PartyCliEnterMission(0x123, 0x55667788, 1); // a mission below 877
    PartyCliInviteByName(u"Ab");
    // Each word is 0x10 plus its index, so a byte on the wire shows which word it came from: 0x16
    // is word 6, 0x14 word 4.
    PartyCliDestination destination = {};
    for (uint32_t i = 0; i < 9; ++i)
        destination.words[i] = 0x10 + i;
    PartyCliSendDestMap(destination, 9);
    // 164: u16 id, u16 mission, u32 value, u8 value 2; 159: u16 id, u16 length, the units;
    // 175: u16 id, u16 word 6, u8 word 7, u16 word 4, u8 word 5, u8 value.
    const std::string expected = {
        char(164), 0, 0x23, 0x01, char(0x88), 0x77, 0x66, 0x55, 1,    char(159), 0, 2,    0,
        'A',       0, 'b',  0,    char(175),  0,    0x16, 0,    0x17, 0x14,      0, 0x15, 9};
    // The messages take 9, 8 and 9 bytes, 26 in all, low byte first and with no padding or framing
    // between them.
    EXPECT_EQ(m_link->ClientPlain(), expected);
    // The server's end reads the same fields back into records.
    const auto records = m_link->Captured();
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(records[0].size(), size_t(PARTY_MSG_ENTER_MISSION_BYTES));
    EXPECT_EQ(LoadU32(records[0].data() + PARTY_ENTER_MISSION), 0x123u);
    EXPECT_EQ(LoadU32(records[0].data() + PARTY_ENTER_VALUE), 0x55667788u);
    EXPECT_EQ(LoadU32(records[0].data() + PARTY_ENTER_VALUE2), 1u);
    ASSERT_GE(records[1].size(), size_t(PARTY_INVITE_NAME + 6));
    // A unit takes two bytes in the record: offset 2 holds the 'b' and offset 4 a closing 0 that
    // the wire did not carry.
    EXPECT_EQ(LoadU16(records[1].data() + PARTY_INVITE_NAME + 2), u'b');
    EXPECT_EQ(LoadU16(records[1].data() + PARTY_INVITE_NAME + 4), 0u);
    ASSERT_EQ(records[2].size(), size_t(PARTY_MSG_DEST_MAP_BYTES));
    // The five fields stand 4 bytes apart in wire order, so offset 0 is word 6 and offset 16 the
    // trailing value.
    EXPECT_EQ(LoadU32(records[2].data() + PARTY_DEST_MAP_FIELDS), 0x16u);
    EXPECT_EQ(LoadU32(records[2].data() + PARTY_DEST_MAP_FIELDS + 16), 9u);
}

TEST_F(PartyCliRequests, ResultTextsFollowTheTableAndItsParameters) {
    MissionCliContext& mission = *MissionCliGetContext();
    // The id is put back at the end. The checks between are EXPECTs, which go on after a failure;
    // an ASSERT would return before the restore.
    const uint32_t savedMission = mission.missionId;
    mission.missionId = 2;
    const uint32_t* row = ConstMissionGetClientData(2)->words;
    TextBuffer buffer;
    const auto same = [&](const char16_t* text, const char16_t* expected) {
        return std::u16string(text) == std::u16string(expected);
    };
    // Parameters go in as pairs of number and value closed by a 0: word 12 of the mission's row as
    // 1, word 13 as 2.
    EXPECT_TRUE(same(PartyCliResultText(46),
                     TextEncodeParamsToBuffer(&buffer, 2601, 1, row[12], 2, row[13], 0)));
    EXPECT_TRUE(same(PartyCliResultText(47),
                     TextEncodeParamsToBuffer(&buffer, 2602, 1, row[12], 2, row[13], 0)));
    // This text takes one number, the difference of two words of the row, so the expectation
    // follows the mission data.
    EXPECT_TRUE(same(PartyCliResultText(68),
                     TextEncodeParamsToBuffer(&buffer, 57809, 1, row[7] - row[8], 0)));
    // The inner text needs a buffer of its own, as it is still read while the outer one is
    // written.
    TextBuffer nested;
    EXPECT_TRUE(
        same(PartyCliResultText(70),
             TextEncodeParamsToBuffer(&buffer, 82876, 10, TextEncodeToBuffer(&nested, 82779), 0)));
    const struct {
        uint32_t code;
        uint32_t stringId;
    } plain[] = {{0, 59896}, {2, 2599},   {33, 2599}, {40, 2599}, {41, 2599},
                 {42, 2599}, {80, 33746}, {81, 2620}, {82, 2621}, {83, 2622},
                 {84, 2623}, {85, 2624},  {86, 2625}, {87, 51804}};
    for (const auto& c : plain)
        EXPECT_TRUE(same(PartyCliResultText(c.code), TextEncodeToBuffer(&buffer, c.stringId)))
            << "code " << c.code;
    // A code past the last text gives nullptr, not an empty string, so callers have to allow for
    // it.
    EXPECT_EQ(PartyCliResultText(88), nullptr);
    mission.missionId = savedMission;
}

} // namespace
