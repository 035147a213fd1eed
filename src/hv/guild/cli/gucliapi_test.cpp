// The guild transactions through the server's end of channel 0: the rank each needs, the
// invitations they answer, and the records on the wire as bytes written out from the field
// lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/guild/cli/gucliint.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "net/msg/msgtest.h"

namespace {

struct Event {
    uint32_t id;
    uintptr_t a, b;
    bool operator==(const Event& other) const {
        return id == other.id && a == other.a && b == other.b;
    }
};

std::vector<Event> s_events;

void Record(uint32_t id, const void* record, void*) {
    const uintptr_t* words = static_cast<const uintptr_t*>(record);
    s_events.push_back({id, words[0], words[1]});
}

const uint8_t KEY[GUILD_KEY_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class GuildCli : public ::testing::Test {
protected:
    void SetUp() override {
        NetCliGameRegister();
        GuildCliRegisterChannel();
        unsigned sendCount = 0, recvCount = 0;
        const MsgSendEntry* send = GuildCliSendDescs(&sendCount);
        const MsgSendEntry* recv = GuildCliRecvDescs(&recvCount);
        m_link = new TestMsgLink(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);
        NetCliSetGameConnectionForTest(m_link->Client());
        GuildCliContextClear();
        GuildCliSetBroadcastForTest(Record);
        s_events.clear();
    }
    void TearDown() override {
        GuildCliSetBroadcastForTest(nullptr);
        GuildCliContextClear();
        NetCliSetGameConnectionForTest(nullptr);
        delete m_link;
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    }
    std::string Sent() {
        const std::string plain = m_link->ClientPlain().substr(m_sentSeen);
        m_sentSeen = m_link->ClientPlain().size();
        return plain;
    }
    TestMsgLink* m_link = nullptr;
    size_t m_sentSeen = 0;
};

TEST_F(GuildCli, TransactionsNeedTheirRank) {
    using Transact = void (*)(uint32_t context);
    const struct {
        const char* name;
        Transact run;
        uint32_t id;
        uint32_t lowestRank; // the lowest rank that sends
    } cases[] = {
        {"0", [](uint32_t c) { GuildCliTransact0(u"Bo", c); }, GUILD_CLI_TRANSACT_0, 5},
        {"1", [](uint32_t c) { GuildCliTransact1(u"Bo", c); }, GUILD_CLI_TRANSACT_1, 5},
        {"2", [](uint32_t c) { GuildCliTransact2(c); }, GUILD_CLI_TRANSACT_2, 0},
        {"5", [](uint32_t c) { GuildCliTransact5(u"G", c); }, GUILD_CLI_INVITE_GUILD, 5},
        {"8", [](uint32_t c) { GuildCliTransact8(u"G", c); }, GUILD_CLI_INVITE_GUILD, 4},
        {"9", [](uint32_t c) { GuildCliTransact9(u"G", c); }, GUILD_CLI_INVITE_GUILD, 4},
        {"10", [](uint32_t c) { GuildCliTransact10(u"Bo", c); }, GUILD_CLI_TRANSACT_10, 4},
        {"11", [](uint32_t c) { GuildCliTransact11(3, c); }, GUILD_CLI_TRANSACT_11, 5},
        {"12", [](uint32_t c) { GuildCliTransact12(u"Bo", c); }, GUILD_CLI_TRANSACT_12, 4},
        {"15", [](uint32_t c) { GuildCliTransact15(u"Bo", c); }, GUILD_CLI_TRANSACT_15, 4},
        {"16", [](uint32_t c) { GuildCliTransact16(u"G", c); }, GUILD_CLI_CANCEL_INVITE, 4},
        {"17", [](uint32_t c) { GuildCliTransact17(u"G", c); }, GUILD_CLI_CANCEL_INVITE, 4},
        {"motd", [](uint32_t c) { GuildCliSetMotd(u"Hi", c); }, GUILD_CLI_SET_MOTD, 4},
    };
    for (const auto& c : cases) {
        for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank) {
            SCOPED_TRACE(testing::Message() << "transaction " << c.name << ", rank " << rank);
            GuildCliSetOwnGuild(9, KEY, rank);
            s_events.clear();
            const size_t before = m_link->Captured().size();
            c.run(40 + rank);
            const auto records = m_link->Captured();
            if (rank >= c.lowestRank) {
                ASSERT_EQ(records.size(), before + 1);
                EXPECT_EQ(records.back()[0], uint8_t(c.id));
                EXPECT_EQ(records.back()[4], uint8_t(40 + rank)) << "the context travels";
                EXPECT_TRUE(s_events.empty());
            } else {
                EXPECT_EQ(records.size(), before) << "a refused transaction was sent";
                const std::vector<Event> refused = {
                    {UI_MSG_GUILD_RESULT, 40 + rank, GUILD_RESULT_RANK_TOO_LOW}};
                EXPECT_EQ(s_events, refused);
            }
        }
    }
}

TEST_F(GuildCli, RecordsGoOutAsTheirFieldLists) {
    GuildCliSetOwnGuild(9, KEY, GUILD_RANK_LEADER);
    // 177 {u32 context, string<=20}: u16 id, the context, the length, the units.
    GuildCliTransact0(u"Bo", 7);
    EXPECT_EQ(Sent(), std::string({char(177), 0, 7, 0, 0, 0, 2, 0, 'B', 0, 'o', 0}));
    // 179 {u32 context, string<=32, u8 kind}.
    GuildCliTransact9(u"G", 1);
    EXPECT_EQ(Sent(), std::string({char(179), 0, 1, 0, 0, 0, 1, 0, 'G', 0, 2}));
    // 183 {u32 context, u16 value}: only 16 bits travel.
    GuildCliTransact11(0x12345, 2);
    EXPECT_EQ(Sent(), std::string({char(183), 0, 2, 0, 0, 0, 0x45, 0x23}));
    // 189 {u32 context, u8 kind, string<=32}.
    GuildCliTransact17(u"G", 3);
    EXPECT_EQ(Sent(), std::string({char(189), 0, 3, 0, 0, 0, 2, 1, 0, 'G', 0}));
    // 185 and 186 carry the context alone; 186 only outside the alliance's lead.
    GuildCliTransact2(4);
    GuildCliTransact13(5);
    EXPECT_EQ(Sent(), std::string({char(185), 0, 4, 0, 0, 0, char(186), 0, 5, 0, 0, 0}));
    // A name longer than its area is cut, never overrun: 19 units and the terminator.
    GuildCliTransact10(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 6);
    const std::string cut = Sent();
    ASSERT_EQ(cut.size(), 2u + 4 + 2 + 2 * 19);
    EXPECT_EQ(cut[6], 19);
    const auto records = m_link->Captured();
    EXPECT_EQ(records[0].size(), 4u + 4 + 2 * 20) << "the packed record holds the whole area";
}

TEST_F(GuildCli, LeavingTheAllianceIsNotOfferedToItsLeader) {
    // With no alliance known the leader id is 0: only a player without a guild matches it.
    GuildCliSetOwnGuild(0, KEY, 0);
    GuildCliTransact13(5);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(s_events.empty()) << "nothing is reported either";
}

TEST_F(GuildCli, InvitationsAreAnsweredBySlotAndSlotsAreReusedLastFreedFirst) {
    const uint8_t other[GUILD_KEY_BYTES] = {0xEE};
    const uint32_t a = GuildCliInvitationAdd(0, KEY);
    const uint32_t b = GuildCliInvitationAdd(2, other);
    const uint32_t c = GuildCliInvitationAdd(2, KEY);
    EXPECT_EQ(a, 1u) << "slot 0 is never used";
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(GuildCliInvitationAdd(3, KEY), 0u) << "kind 3 does not exist";
    EXPECT_EQ(GuildCliGetInvitationCount(2), 2u);
    GuildCliInvitationRemove(a);
    GuildCliInvitationRemove(c);
    EXPECT_EQ(GuildCliGetInvitationCount(0), 0u);
    EXPECT_EQ(GuildCliGetInvitationCount(2), 1u);
    EXPECT_EQ(GuildCliInvitationAdd(1, KEY), c) << "the last freed slot first";
    EXPECT_EQ(GuildCliInvitationAdd(1, KEY), a);
    EXPECT_EQ(GuildCliInvitationAdd(1, KEY), 4u);
    uint32_t slot = 0;
    std::vector<uint32_t> walked;
    while (GuildCliNextInvitation(&slot))
        walked.push_back(slot);
    EXPECT_EQ(walked, (std::vector<uint32_t>{1, 2, 3, 4}));

    // 180 {u32 context, blob[16] key, u8 kind}; 181 the same; an empty slot is refused with 17.
    s_events.clear();
    GuildCliAcceptInvitation(b, 8);
    std::string accept = {char(180), 0, 8, 0, 0, 0};
    accept += std::string(reinterpret_cast<const char*>(other), GUILD_KEY_BYTES);
    accept += char(2);
    EXPECT_EQ(Sent(), accept);
    GuildCliInvitationRemove(b);
    s_events.clear();
    GuildCliDeclineInvitation(b, 9);
    GuildCliAcceptInvitation(0, 10);
    GuildCliAcceptInvitation(99, 11);
    EXPECT_EQ(Sent(), "");
    const std::vector<Event> refused = {{UI_MSG_GUILD_RESULT, 9, GUILD_RESULT_NO_INVITATION},
                                        {UI_MSG_GUILD_RESULT, 10, GUILD_RESULT_NO_INVITATION},
                                        {UI_MSG_GUILD_RESULT, 11, GUILD_RESULT_NO_INVITATION}};
    EXPECT_EQ(s_events, refused);
}

TEST_F(GuildCli, ConnectionLifeForgetsWhatItShould) {
    GuildCliSetOwnGuild(9, KEY, GUILD_RANK_LEADER);
    GuildCliInvitationAdd(0, KEY);
    GuildCliReset();
    EXPECT_EQ(GuildCliGetOwnGuildId(), 0u);
    EXPECT_EQ(GuildCliGetOwnRank(), 0u);
    EXPECT_EQ(GuildCliGetInvitationCount(0), 1u) << "a lost connection keeps the invitations";
    s_events.clear();
    GuildCliOnResume();
    EXPECT_EQ(GuildCliGetInvitationCount(0), 0u);
    EXPECT_EQ(GuildCliGetInvitationKey(1), nullptr);
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].id, UI_MSG_GUILD_LEFT);
    EXPECT_EQ(GuildCliInvitationAdd(0, KEY), 1u) << "slots start again at 1";
}

} // namespace
