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

// One announced event cut down to its id and the first two words of its record. Equality compares
// the words themselves, so a pointer field matches by address and not by the text it points to; a
// test that wants the text casts the word back.
struct Event {
    uint32_t id;
    uintptr_t a, b;
    bool operator==(const Event& other) const {
        return id == other.id && a == other.a && b == other.b;
    }
};

// File scope because the broadcast hook is a plain function pointer and cannot capture a fixture.
// Tests clear it again after their own preparation, so that only the step under test is judged.
std::vector<Event> s_events;

// Reads two words for every id, even for events that carry one value or none, so each record
// broadcast while this hook is installed has to be at least two pointer-sized words long.
void Record(uint32_t id, const void* record, void*) {
    const uintptr_t* words = static_cast<const uintptr_t*>(record);
    s_events.push_back({id, words[0], words[1]});
}

// Sixteen different bytes, so a shifted or shortened copy shows in a byte comparison. Its first
// byte is 1 and the tests describe only guilds 3, 4 and 40, so KEY itself stays the key of no
// described guild.
const uint8_t KEY[GUILD_KEY_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// The key the channel tests give guild 4: KEY with its first byte the id.
const uint8_t KEY4[GUILD_KEY_BYTES] = {4, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Drives the client code over a test link and looks at both outcomes of a call: the bytes that
// leave and the events that are raised. The guild context, the registered channel and the game
// connection are global, so set-up and tear-down must mirror each other or one test would leak
// into the next.
class GuildCli : public ::testing::Test {
protected:
    void SetUp() override {
        NetCliGameRegister();
        GuildCliRegisterChannel();
        unsigned sendCount = 0, recvCount = 0;
        const MsgSendEntry* send = GuildCliSendDescs(&sendCount);
        const MsgSendEntry* recv = GuildCliRecvDescs(&recvCount);
        m_link = new TestMsgLink(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);
        // From here on the transactions send into the link's client end, where Captured shows the
        // packed records and ClientPlain the wire bytes.
        NetCliSetGameConnectionForTest(m_link->Client());
        // The context is cleared before the recorder goes in and the event list is emptied last,
        // so a test starts with no guild state and no events.
        GuildCliContextClear();
        GuildCliSetBroadcastForTest(Record);
        s_events.clear();
    }
    void TearDown() override {
        // The recorder goes first so that clearing the context cannot add events. The connection
        // pointer is dropped before the link is deleted, otherwise the client code would keep a
        // pointer to a dead connection.
        GuildCliSetBroadcastForTest(nullptr);
        GuildCliContextClear();
        NetCliSetGameConnectionForTest(nullptr);
        delete m_link;
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    }
    // Returns only the bytes sent since the previous call. ClientPlain holds the whole stream, so
    // m_sentSeen remembers how far it was read: after a first message of 12 bytes the next call
    // starts at offset 12, and with nothing new the answer is the empty string.
    std::string Sent() {
        const std::string plain = m_link->ClientPlain().substr(m_sentSeen);
        m_sentSeen = m_link->ClientPlain().size();
        return plain;
    }
    TestMsgLink* m_link = nullptr;
    size_t m_sentSeen = 0;
};

// Runs 13 transactions at each of the 6 ranks. Transaction 13 and the two invitation answers are
// absent because they depend on the alliance's leader and on a held invitation, not on a rank.
TEST_F(GuildCli, TransactionsNeedTheirRank) {
    using Transact = void (*)(uint32_t context);
    const struct {
        const char* name;
        Transact run;
        uint32_t id;
        // A 0 here means that the transaction is never refused, since every rank then passes the
        // comparison below.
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
            // The link keeps the records of all earlier rows, so a send shows as growth by one and
            // not as a fixed count.
            const size_t before = m_link->Captured().size();
            // The context differs for each rank, 40 to 45, so a stale context from the previous
            // round would be noticed. It also fits one byte, which lets the check below look at a
            // single byte.
            c.run(40 + rank);
            const auto records = m_link->Captured();
            if (rank >= c.lowestRank) {
                ASSERT_EQ(records.size(), before + 1);
                // In the packed record the id fills a 32-bit slot, so byte 0 is the id's low byte
                // and byte 4 the context's. The ids 177 to 189 fit in a byte, so the cast loses
                // nothing. On the wire the id takes two bytes and the context starts at byte 2.
                EXPECT_EQ(records.back()[0], uint8_t(c.id));
                EXPECT_EQ(records.back()[4], uint8_t(40 + rank)) << "the context travels";
                EXPECT_TRUE(s_events.empty());
            } else {
                EXPECT_EQ(records.size(), before) << "a refused transaction was sent";
                // A refusal is raised locally with the caller's context first and the code second,
                // the same shape as a result from the server, so the caller needs only one
                // handler.
                const std::vector<Event> refused = {
                    {UI_MSG_GUILD_RESULT, 40 + rank, GUILD_RESULT_RANK_TOO_LOW}};
                EXPECT_EQ(s_events, refused);
            }
        }
    }
}

TEST_F(GuildCli, RecordsGoOutAsTheirFieldLists) {
    // The leader's rank passes every rank check, so each call below reaches the wire.
    GuildCliSetOwnGuild(9, KEY, GUILD_RANK_LEADER);
    // 177 {u32 context, string<=20}: u16 id, the context, the length, the units.
    GuildCliTransact0(u"Bo", 7);
    // Built from a list of chars and not from a literal, because a literal would end at the first
    // zero byte.
    EXPECT_EQ(Sent(), std::string({char(177), 0, 7, 0, 0, 0, 2, 0, 'B', 0, 'o', 0}));
    // 179 {u32 context, string<=32, u8 kind}.
    GuildCliTransact9(u"G", 1);
    // The last byte is the invitation kind: transaction 9 sends kind 2. The G is one UTF-16 unit,
    // so its length is 1 although it takes two bytes.
    EXPECT_EQ(Sent(), std::string({char(179), 0, 1, 0, 0, 0, 1, 0, 'G', 0, 2}));
    // 183 {u32 context, u16 value}: only 16 bits travel.
    GuildCliTransact11(0x12345, 2);
    // 0x12345 loses its top digit and becomes 0x2345, which travels low byte first as 45 23.
    EXPECT_EQ(Sent(), std::string({char(183), 0, 2, 0, 0, 0, 0x45, 0x23}));
    // 189 {u32 context, u8 kind, string<=32}.
    GuildCliTransact17(u"G", 3);
    // The kind is again 2, matching the invitation of transaction 9, but here it stands before the
    // name, while message 179 puts it after.
    EXPECT_EQ(Sent(), std::string({char(189), 0, 3, 0, 0, 0, 2, 1, 0, 'G', 0}));
    // 185 and 186 carry the context alone; 186 only outside the alliance's lead.
    GuildCliTransact2(4);
    // This one is sent because the own guild id is 9 while the leader id is 0, no alliance being
    // known.
    GuildCliTransact13(5);
    EXPECT_EQ(Sent(), std::string({char(185), 0, 4, 0, 0, 0, char(186), 0, 5, 0, 0, 0}));
    // A name longer than its area is cut, never overrun: 19 units and the terminator.
    GuildCliTransact10(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 6);
    const std::string cut = Sent();
    // Two bytes of id, four of context, two of length and 19 units of two bytes make 46. The 26
    // letters given would have made 60.
    ASSERT_EQ(cut.size(), 2u + 4 + 2 + 2 * 19);
    EXPECT_EQ(cut[6], 19);
    const auto records = m_link->Captured();
    // Index 0 is the first record of this test, the one for the two-letter name, and not the cut
    // one. Its size is 48 bytes all the same: packed strings take their full area, while the wire
    // carries only the units used.
    EXPECT_EQ(records[0].size(), 4u + 4 + 2 * 20) << "the packed record holds the whole area";
}

// The own guild id is compared with the alliance leader's id, and here both are 0. Such a call
// ends silently, unlike a rank refusal, which raises a result event.
TEST_F(GuildCli, LeavingTheAllianceIsNotOfferedToItsLeader) {
    // With no alliance known the leader id is 0: only a player without a guild matches it.
    GuildCliSetOwnGuild(0, KEY, 0);
    GuildCliTransact13(5);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(s_events.empty()) << "nothing is reported either";
}

TEST_F(GuildCli, InvitationsAreAnsweredBySlotAndSlotsAreReusedLastFreedFirst) {
    const uint8_t other[GUILD_KEY_BYTES] = {0xEE};
    // The answer is the slot taken, and 0 stands for failure. That works only because no
    // invitation is ever put in slot 0.
    const uint32_t a = GuildCliInvitationAdd(0, KEY);
    const uint32_t b = GuildCliInvitationAdd(2, other);
    const uint32_t c = GuildCliInvitationAdd(2, KEY);
    EXPECT_EQ(a, 1u) << "slot 0 is never used";
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(GuildCliInvitationAdd(3, KEY), 0u) << "kind 3 does not exist";
    EXPECT_EQ(GuildCliGetInvitationCount(2), 2u);
    // Slot 1 is freed before slot 3, so the next additions get 3, then 1, and only then the new
    // slot 4.
    GuildCliInvitationRemove(a);
    GuildCliInvitationRemove(c);
    EXPECT_EQ(GuildCliGetInvitationCount(0), 0u);
    EXPECT_EQ(GuildCliGetInvitationCount(2), 1u);
    EXPECT_EQ(GuildCliInvitationAdd(1, KEY), c) << "the last freed slot first";
    EXPECT_EQ(GuildCliInvitationAdd(1, KEY), a);
    EXPECT_EQ(GuildCliInvitationAdd(1, KEY), 4u);
    // Starting from 0 the walk visits slots in rising order and not in order of arrival: the last
    // three additions took 3, 1 and 4, yet the walk gives 1, 2, 3, 4.
    uint32_t slot = 0;
    std::vector<uint32_t> walked;
    while (GuildCliNextInvitation(&slot))
        walked.push_back(slot);
    EXPECT_EQ(walked, (std::vector<uint32_t>{1, 2, 3, 4}));

    // 180 {u32 context, blob[16] key, u8 kind}; 181 the same; an empty slot is refused with 17.
    s_events.clear();
    GuildCliAcceptInvitation(b, 8);
    // The key and kind come from the held invitation; the caller passes only the slot. The key is
    // a fixed blob without a length, so the message is 2 + 4 + 16 + 1 = 23 bytes.
    std::string accept = {char(180), 0, 8, 0, 0, 0};
    accept += std::string(reinterpret_cast<const char*>(other), GUILD_KEY_BYTES);
    accept += char(2);
    EXPECT_EQ(Sent(), accept);
    GuildCliInvitationRemove(b);
    s_events.clear();
    // Three ways for a slot to be empty: used and freed, the reserved 0, and a number beyond any
    // slot handed out. All must end in the same refusal, without a read outside the table.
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
    // Resuming goes further than a reset: the invitations go too, and slot numbering restarts. A
    // slot number kept from before must not be used afterwards, since slot 1 may then hold another
    // invitation.
    GuildCliOnResume();
    EXPECT_EQ(GuildCliGetInvitationCount(0), 0u);
    EXPECT_EQ(GuildCliGetInvitationKey(1), nullptr);
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].id, UI_MSG_GUILD_LEFT);
    EXPECT_EQ(GuildCliInvitationAdd(0, KEY), 1u) << "slots start again at 1";
}

} // namespace

// What the server sends, through the client connection's decoder and the registered handlers.
class GuildChannel : public GuildCli {
protected:
    void SetUp() override {
        // The base clears the context first, then the name source is set. Tear-down runs the other
        // way round, so no later fixture inherits the name.
        GuildCli::SetUp();
        GuildCliSetCharacterNameSource([]() -> const char16_t* { return u"Aria"; });
    }
    void TearDown() override {
        GuildCliSetCharacterNameSource(nullptr);
        GuildCli::TearDown();
    }
    // One word per field with the message id first; strings and keys are passed as addresses and
    // must stay alive for the call. True does not mean that the message had an effect, as ignored
    // messages answer true as well.
    bool Inject(const std::vector<uintptr_t>& slots) {
        return m_link->Inject(slots.data(), unsigned(slots.size()));
    }
    std::vector<uint32_t> TakeIds() {
        std::vector<uint32_t> ids;
        for (const Event& e : s_events)
            ids.push_back(e.id);
        s_events.clear();
        return ids;
    }
    // 287 for a guild whose key is KEY with its first byte the id.
    void Describe(uint32_t guildId, uint32_t flags = 0) {
        // Growing the outer vector moves the inner ones without moving their bytes, so key
        // addresses handed out earlier stay valid.
        m_keys.emplace_back(KEY, KEY + GUILD_KEY_BYTES);
        // Only the low 8 bits of the id go into the key, so ids used with this helper must stay
        // below 256: 259 would get the key of guild 3, and KeyOf(259) would find nothing.
        m_keys.back()[0] = uint8_t(guildId);
        ASSERT_TRUE(
            Inject({GUILD_SRV_INFO, guildId, uintptr_t(m_keys.back().data()), uintptr_t(u"Hall"),
                    uintptr_t(u"TG"), 45, 1, 2, 3, 4, 5, 0x0606, 7, 2, 900, flags}));
    }
    const uint8_t* KeyOf(uint32_t guildId) {
        for (const auto& key : m_keys)
            if (key[0] == guildId)
                return key.data();
        return nullptr;
    }
    // Guild 3 described and joined at rank 4, guild 4 described.
    void Join() {
        Describe(3);
        Describe(4);
        // Both guilds are described first because 279 for an unknown guild is ignored. Guild 3 has
        // status 45, above the 40 a guild hall needs, which the hall row relies on.
        ASSERT_TRUE(Inject({GUILD_SRV_JOINED, 3, uintptr_t(KeyOf(3)), 4}));
        s_events.clear();
    }
    std::vector<std::vector<uint8_t>> m_keys;
};

// Message 279 adds up as 4 + 4 + 16 + 4 = 28, and message 302 as 4 + 2 * 256 + 2 * 20 = 556. A
// changed field or string limit shows here first.
TEST_F(GuildChannel, RecordSizesAreTheFieldLists) {
    // Counted by hand: the id and each scalar a 32-bit slot, a key 16 bytes, a string of up
    // to N units 2N bytes.
    const std::pair<uint32_t, uint32_t> sizes[] = {
        {277, 32}, {278, 20},  {279, 28},  {280, 4},   {281, 124}, {282, 12},  {283, 4},  {284, 8},
        {285, 12}, {286, 136}, {287, 144}, {288, 160}, {289, 16},  {290, 148}, {291, 24}, {292, 12},
        {293, 12}, {294, 272}, {295, 44},  {296, 44},  {297, 44},  {298, 136}, {299, 12}, {300, 8},
        {301, 8},  {302, 556}, {303, 12},  {304, 4},   {305, 12},  {306, 8},   {307, 4}};
    unsigned count = 0;
    const MsgSendEntry* recv = GuildCliRecvDescs(&count);
    // Must stop the test on a mismatch, because the loop indexes the size table by the row count.
    // The rows are also expected in the order of their ids.
    ASSERT_EQ(count, std::size(sizes));
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(recv[i].cmds[0], sizes[i].first);
        EXPECT_EQ(MsgRecordBytes(recv[i].cmds, recv[i].count, 4096), sizes[i].second)
            << "message " << sizes[i].first;
    }
}

TEST_F(GuildChannel, WireBytesAreWrittenOutFromTheFieldLists) {
    Describe(3);
    // Describe has already put its own message in the stream, so the comparison starts behind it.
    const size_t at = m_link->InjectedPlain().size();
    // 279 {u16 3, blob[16] key, u8 4}; 305 {u32 0x01020304, u8 9}; 300 {u8 2};
    // 295 {string "Bo"}; 289 {u16 0x0103, u8 2, u32 5}.
    ASSERT_TRUE(Inject({GUILD_SRV_JOINED, 3, uintptr_t(KeyOf(3)), 4}));
    ASSERT_TRUE(Inject({GUILD_SRV_RESULT, 0x01020304, 9}));
    ASSERT_TRUE(Inject({GUILD_SRV_UPDATE_RANK, 2}));
    ASSERT_TRUE(Inject({GUILD_SRV_MEMBER_REMOVE, uintptr_t(u"Bo")}));
    ASSERT_TRUE(Inject({GUILD_SRV_FACTION, 0x0103, 2, 5}));
    // 279 is 0x0117, sent as 0x17 and 1; every id from 256 to 307 therefore has 1 as its second
    // byte. Then come the guild id as 3, 0 and the key's first byte, 3.
    std::string expected = {char(279 & 0xFF), 1, 3, 0, 3};
    for (uint32_t i = 1; i < GUILD_KEY_BYTES; ++i)
        expected += char(i + 1);
    expected += std::string{4, char(305 & 0xFF), 1, 4, 3, 2, 1, 9, char(300 & 0xFF), 1, 2};
    expected += std::string{char(295 & 0xFF), 1, 2, 0, 'B', 0, 'o', 0};
    expected += std::string{char(289 & 0xFF), 1, 3, 1, 2, 5, 0, 0, 0};
    EXPECT_EQ(m_link->InjectedPlain().substr(at), expected);
    EXPECT_EQ(GuildCliGetOwnGuildId(), 3u);
    // Still the rank from 279: the 2 in message 300 is staged for a roster member and does not
    // touch the own rank.
    EXPECT_EQ(GuildCliGetOwnRank(), 4u);
}

TEST_F(GuildChannel, GuildInfoFillsTheTable) {
    // 287 beyond the table grows it; flag bit 1 marks the guild.
    Describe(40, 3);
    ASSERT_EQ(TakeIds(), std::vector<uint32_t>{UI_MSG_GUILD_INFO});
    const GuildCliGuild* guild = GuildCliGetGuild(40);
    ASSERT_NE(guild, nullptr);
    // Growing the table for guild 40 leaves the ids below it unknown, not filled with blank
    // guilds.
    EXPECT_EQ(GuildCliGetGuild(39), nullptr);
    EXPECT_EQ(std::u16string(guild->name), u"Hall");
    EXPECT_EQ(std::u16string(guild->tag), u"TG");
    EXPECT_EQ(guild->status, 45u);
    EXPECT_EQ(guild->cape[5], 0x0606u);
    EXPECT_EQ(guild->faction, 2u);
    EXPECT_EQ(guild->factionValue, 900u);
    // The wire value 3 is stored two bits higher, as 4 + 8 = 12, so it cannot collide with the
    // alliance and full-info flags in bits 0 and 1.
    EXPECT_EQ(guild->flags, GUILD_FLAG_INFO_BIT0 | GUILD_FLAG_INFO_BIT1);
    EXPECT_EQ(GuildCliGetMarkedGuildId(), 40u);
    EXPECT_EQ(GuildCliFindGuildByKey(KeyOf(40)), guild);

    // 288: value D after the status, values C, B, A after the faction, flags restart at 2.
    ASSERT_TRUE(Inject({GUILD_SRV_INFO_FULL,
                        40,
                        uintptr_t(KeyOf(40)),
                        uintptr_t(u"Hall2"),
                        uintptr_t(u"ABCDE"),
                        50,
                        6,
                        1,
                        2,
                        3,
                        4,
                        5,
                        6,
                        7,
                        1,
                        800,
                        30,
                        20,
                        10,
                        0}));
    EXPECT_EQ(TakeIds(), std::vector<uint32_t>{UI_MSG_GUILD_INFO_FULL});
    // Read through the pointer taken before 288, so the record is expected to be rewritten in
    // place. The 12 stored by 287 is gone and not merged.
    EXPECT_EQ(guild->flags, GUILD_FLAG_FULL_INFO);
    EXPECT_EQ(guild->valueD, 6u);
    EXPECT_EQ(guild->valueC, 30u);
    EXPECT_EQ(guild->valueB, 20u);
    EXPECT_EQ(guild->valueA, 10u);
    EXPECT_EQ(guild->factionValue, 800u);
    // The wire area has room for five letters, but the guild record holds five units with the
    // terminator, so the last letter is dropped on storing.
    EXPECT_EQ(std::u16string(guild->tag), u"ABCD") << "the tag keeps four characters";
}

// The rows share one state and depend on their order: 278 removes what 277 added, 291 removes the
// invitation of 290, and 280 must find the history that 286 filled. A new row has to fit the state
// left by those before it.
TEST_F(GuildChannel, EachRowReachesTheGuildClient) {
    Join();
    EXPECT_EQ(std::u16string(GuildCliGetCharacterName()), u"Aria");
    uint8_t other[GUILD_KEY_BYTES] = {0xEE};
    const struct {
        const char* name;
        std::vector<uintptr_t> slots;
        // The exact events in order; an empty list demands silence, as for a value change in a
        // guild other than the own one.
        std::vector<uint32_t> events;
        // A plain function pointer, so a check captures nothing and has to read the result back
        // through the public accessors.
        bool (*holds)();
    } rows[] = {
        {"277 alliance add",
         {277, 4, uintptr_t(KEY4), 1, 77},
         {UI_MSG_GUILD_ALLIANCE_ADD},
         [] { return GuildCliIsInAlliance(4) && GuildCliAllianceGetKind(4) == 1; }},
        {"278 alliance remove",
         {278, uintptr_t(KEY4)},
         {UI_MSG_GUILD_ALLIANCE_REMOVE},
         [] { return !GuildCliIsInAlliance(4) && GuildCliAllianceGetKey(4) == nullptr; }},
        {"283 ready", {283}, {UI_MSG_GUILD_READY}, [] { return GuildCliIsReady(); }},
        {"284 rank", {284, 5}, {UI_MSG_GUILD_RANK}, [] { return GuildCliGetOwnRank() == 5; }},
        {"285 own value C",
         {285, 3, 11},
         {UI_MSG_GUILD_VALUE_C},
         [] { return GuildCliGetGuildValueC(3) == 11; }},
        {"285 other guild, silent",
         {285, 4, 12},
         {},
         [] { return GuildCliGetGuildValueC(4) == 12; }},
        {"292 own value A",
         {292, 3, 13},
         {UI_MSG_GUILD_VALUE_A},
         [] { return GuildCliGetGuildValueA(3) == 13; }},
        {"303 own value B",
         {303, 3, 14},
         {UI_MSG_GUILD_VALUE_B},
         [] { return GuildCliGetGuildValueB(3) == 14; }},
        {"303 other guild, silent",
         {303, 4, 15},
         {},
         [] { return GuildCliGetGuildValueB(4) == 15; }},
        {"293 status of any guild",
         {293, 4, 60},
         {UI_MSG_GUILD_STATUS},
         [] { return GuildCliGetGuildStatusValue(4) == 60; }},
        {"289 own faction",
         {289, 3, 1, 500},
         {UI_MSG_GUILD_FACTION},
         [] {
             uint32_t faction = 0, value = 0;
             GuildCliGetGuildFaction(3, &faction, &value);
             return faction == 1 && value == 500;
         }},
        {"289 other faction, silent", {289, 4, 0, 1}, {}, [] { return true; }},
        {"286 history",
         {286, 8, uintptr_t(u"Founded")},
         {UI_MSG_GUILD_HISTORY_ADD},
         [] {
             const GuildCliHistoryEvent* e = GuildCliGetHistoryEvent(0);
             return e && e->value == 8 && std::u16string(e->text) == u"Founded";
         }},
        {"290 invitation",
         {290, uintptr_t(other), uintptr_t(u"Wolves"), uintptr_t(u"WLF"), uintptr_t(u"Rex"), 1, 2,
          1},
         {UI_MSG_GUILD_INVITATION_ADD},
         [] {
             const GuildCliInvitation* inv = GuildCliGetInvitation(1);
             return inv && inv->kind == 1 && std::u16string(inv->inviter) == u"Rex" &&
                    std::u16string(inv->guildName) == u"Wolves" && inv->value2 == 2;
         }},
        {"291 invitation removed",
         {291, uintptr_t(other), 1},
         {UI_MSG_GUILD_INVITATION_REMOVE},
         [] { return GuildCliGetInvitationCount(1) == 0; }},
        {"301 hall",
         {301, 250},
         {UI_MSG_GUILD_HALL},
         [] { return GuildCliGetGuildHallMission() == 250; }},
        {"302 message of the day",
         {302, uintptr_t(u"Raid at 8"), uintptr_t(u"Rex")},
         {UI_MSG_GUILD_MOTD},
         [] {
             return std::u16string(GuildCliGetMotd()) == u"Raid at 8" &&
                    std::u16string(GuildCliGetMotdAuthor()) == u"Rex";
         }},
        {"305 result", {305, 42, 3}, {UI_MSG_GUILD_RESULT}, [] { return true; }},
        {"306 join value", {306, 9}, {}, [] { return GuildCliGetJoinValue() == 9; }},
        {"306 smaller keeps", {306, 4}, {}, [] { return GuildCliGetJoinValue() == 9; }},
        {"306 zero clears", {306, 0}, {}, [] { return GuildCliGetJoinValue() == 0; }},
        {"307", {307}, {UI_MSG_GUILD_307}, [] { return true; }},
        {"280 left",
         {280},
         {UI_MSG_GUILD_ALLIANCE_CLEAR, UI_MSG_GUILD_LEFT},
         [] { return GuildCliGetOwnGuildId() == 0 && GuildCliGetHistoryCount() == 0; }},
        {"306 after leaving", {306, 5}, {}, [] { return GuildCliGetJoinValue() == 5; }},
        {"304 reset",
         {304},
         {UI_MSG_GUILD_ALLIANCE_CLEAR, UI_MSG_GUILD_LEFT},
         [] { return GuildCliGetJoinValue() == 0 && GuildCliGetOwnRank() == 0; }},
    };
    // Message 306 shows why the order counts: 9 is stored, 4 is smaller and leaves 9, 0 clears it,
    // and after the guild is left 5 is taken.
    for (const auto& row : rows) {
        s_events.clear();
        ASSERT_TRUE(Inject(row.slots)) << row.name;
        EXPECT_EQ(TakeIds(), row.events) << row.name;
        EXPECT_TRUE(row.holds()) << row.name;
    }
}

TEST_F(GuildChannel, ResultCarriesTheContextAndCode) {
    ASSERT_TRUE(Inject({GUILD_SRV_RESULT, 0xCAFE, 3}));
    ASSERT_EQ(s_events.size(), 1u);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(s_events[0], (Event{UI_MSG_GUILD_RESULT, 0xCAFE, 3}));
}

TEST_F(GuildChannel, LocationGuildsAreSortedWhenTheListIsComplete) {
    ASSERT_TRUE(
        Inject({281, 300, 1, 0, 7, uintptr_t(u"North"), uintptr_t(u"NR"), 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_TRUE(
        Inject({281, 120, 2, 1, 8, uintptr_t(u"South"), uintptr_t(u"SR"), 1, 2, 3, 4, 5, 6, 7}));
    // The entries arrive with mission 300 before 120, out of key order, and stay invisible until
    // 282 closes the list, so a reader never sees a partly filled or unsorted one.
    EXPECT_EQ(GuildCliFindLocationGuild(120), nullptr) << "not complete yet";
    ASSERT_TRUE(Inject({282, 0xFFFF, 0x5A}));
    EXPECT_EQ(TakeIds(), std::vector<uint32_t>{UI_MSG_GUILD_LOCATIONS});
    EXPECT_EQ(GuildCliGetLocationListValue(), 0x5Au);
    const GuildCliLocationGuild* south = GuildCliFindLocationGuild(120);
    ASSERT_NE(south, nullptr);
    EXPECT_EQ(std::u16string(south->name), u"South");
    EXPECT_EQ(south->side, 1u);
    EXPECT_EQ(south->value2, 8u);
    EXPECT_EQ(south->cape[6], 7u);
    ASSERT_NE(GuildCliFindLocationGuild(300), nullptr);
}

TEST_F(GuildChannel, RosterAddsAndStagedUpdates) {
    Join();
    // 294 with an empty display name takes the member name.
    ASSERT_TRUE(Inject({294, uintptr_t(u"Bo"), uintptr_t(u""), uintptr_t(u"B2"),
                        uintptr_t(u"hello"), 99, 1, 2, 3, 4}));
    EXPECT_EQ(TakeIds(), std::vector<uint32_t>{UI_MSG_GUILD_MEMBER_ADD});
    ASSERT_EQ(GuildCliGetMemberCount(), 1u);
    // The first member takes slot 1, as the first invitation does. The pointer is read again after
    // the update, which must therefore change the member in place.
    const GuildCliMember* bo = GuildCliGetMember(1);
    ASSERT_NE(bo, nullptr);
    EXPECT_EQ(std::u16string(bo->displayName), u"Bo");
    EXPECT_EQ(std::u16string(bo->text), u"hello");
    EXPECT_EQ(bo->valueA, 1u);
    EXPECT_EQ(bo->valueB, 2u);
    EXPECT_EQ(bo->valueC, 3u);
    EXPECT_EQ(bo->rank, 4u);

    // 296, 298, 299, 300 stage; 297 applies them to the named member.
    ASSERT_TRUE(Inject({296, uintptr_t(u"Bobby")}));
    ASSERT_TRUE(Inject({298, 0, uintptr_t(u"away")}));
    ASSERT_TRUE(Inject({299, 70, 80}));
    ASSERT_TRUE(Inject({300, 2}));
    EXPECT_TRUE(TakeIds().empty()) << "staging is silent";
    // None of the staging messages names a member. They fill one shared set, and only 297 decides
    // who receives it, so the order on the wire matters.
    ASSERT_TRUE(Inject({297, uintptr_t(u"Bo")}));
    EXPECT_EQ(TakeIds(), std::vector<uint32_t>{UI_MSG_GUILD_MEMBER_UPDATE});
    EXPECT_EQ(std::u16string(bo->displayName), u"Bobby");
    EXPECT_EQ(std::u16string(bo->text), u"away");
    EXPECT_EQ(bo->valueA, 70u);
    EXPECT_EQ(bo->valueC, 80u);
    EXPECT_EQ(bo->valueB, 2u) << "value B is not staged";
    EXPECT_EQ(bo->rank, 2u);

    // 295 removes; an unknown name does nothing.
    ASSERT_TRUE(Inject({295, uintptr_t(u"Nobody")}));
    EXPECT_TRUE(TakeIds().empty());
    ASSERT_TRUE(Inject({295, uintptr_t(u"Bo")}));
    EXPECT_EQ(TakeIds(), std::vector<uint32_t>{UI_MSG_GUILD_MEMBER_REMOVE});
    EXPECT_EQ(GuildCliGetMemberCount(), 0u);
}

TEST_F(GuildChannel, MotdWithoutTextAnnouncesNoAuthor) {
    ASSERT_TRUE(Inject({302, uintptr_t(u""), uintptr_t(u"Rex")}));
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].id, UI_MSG_GUILD_MOTD);
    // The second word is the author pointer. Rex was sent, but with an empty text the event must
    // point to an empty string, neither to his name nor to null.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s_events[0].b)), u"");
}

TEST_F(GuildChannel, HostileMessagesAreLoggedAndIgnored) {
    const struct {
        const char* name;
        std::vector<uintptr_t> slots;
    } rows[] = {
        {"277 unknown guild", {277, 9, uintptr_t(KEY), 2, 1}},
        {"279 unknown guild", {279, 9, uintptr_t(KEY), 5}},
        {"284 rank out of range", {284, 200}},
        {"285 unknown guild", {285, 9, 1}},
        {"287 guild id 0",
         {287, 0, uintptr_t(KEY), uintptr_t(u"X"), uintptr_t(u"X"), 1, 1, 2, 3, 4, 5, 6, 7, 1, 1,
          0}},
        {"289 unknown guild", {289, 9, 1, 1}},
        {"290 kind out of range",
         {290, uintptr_t(KEY), uintptr_t(u"G"), uintptr_t(u"G"), uintptr_t(u"R"), 1, 1, 200}},
        {"291 unknown key", {291, uintptr_t(KEY), 0}},
        {"292 unknown guild", {292, 9, 1}},
        {"293 unknown guild", {293, 9, 1}},
        {"295 unknown member", {295, uintptr_t(u"Nobody")}},
        {"297 without a staged update", {297, uintptr_t(u"Bo")}},
        {"300 rank out of range", {300, 255}},
        {"303 unknown guild", {303, 9, 1}},
    };
    for (const auto& row : rows) {
        // Each row starts from a freshly joined guild, as the context is cleared at the end of
        // every round; an effect of one bad message cannot hide that of another.
        Join();
        ASSERT_TRUE(Inject({294, uintptr_t(u"Bo"), uintptr_t(u"Bo"), uintptr_t(u""), uintptr_t(u""),
                            0, 1, 2, 3, 1}));
        s_events.clear();
        ASSERT_TRUE(Inject(row.slots)) << row.name << ": the connection stays";
        EXPECT_TRUE(s_events.empty()) << row.name;
        EXPECT_EQ(GuildCliGetOwnGuildId(), 3u) << row.name;
        EXPECT_EQ(GuildCliGetOwnRank(), 4u) << row.name;
        EXPECT_EQ(GuildCliGetGuild(9), nullptr) << row.name;
        EXPECT_EQ(std::u16string(GuildCliGetGuildName(3)), u"Hall") << row.name;
        EXPECT_EQ(GuildCliGetAllianceLeaderGuildId(), 3u) << row.name << ": only the own entry";
        // All three kinds are added up, so a kind of 200 that was clamped into range instead of
        // refused would still be counted.
        EXPECT_EQ(GuildCliGetInvitationCount(0) + GuildCliGetInvitationCount(1) +
                      GuildCliGetInvitationCount(2),
                  0u)
            << row.name;
        const GuildCliMember* bo = GuildCliGetMember(1);
        ASSERT_NE(bo, nullptr) << row.name;
        EXPECT_EQ(bo->rank, 1u) << row.name;
        // A later update carries no leftover from the hostile row.
        ASSERT_TRUE(Inject({299, 5, 6}));
        ASSERT_TRUE(Inject({297, uintptr_t(u"Bo")}));
        EXPECT_EQ(bo->rank, 1u) << row.name;
        EXPECT_EQ(bo->valueA, 5u) << row.name;
        GuildCliContextClear();
        // Join describes guilds 3 and 4 again in the next round, so the old keys are dropped
        // instead of piling up.
        m_keys.clear();
    }
}
