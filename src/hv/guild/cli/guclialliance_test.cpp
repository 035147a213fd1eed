// The guild table and the alliance: accessors for the own guild and unknown ids, records
// that start over for another key, alliance entries kept by key with the leader first.
#include "hv/guild/cli/guclitest.h"

namespace {

class GuildTable : public GuildState {};

TEST_F(GuildTable, AccessorsAnswerTheirDefaultsAndId0IsTheOwnGuild) {
    struct Row {
        uint32_t status;
        bool cape;
        uint32_t hall;
    };
    // The cape shows from status 20, the guild hall from 40.
    const Row rows[] = {{19, false, GUILD_NO_HALL}, {20, true, GUILD_NO_HALL}, {40, true, 150}};
    EXPECT_EQ(GuildCliGetGuildName(0), nullptr) << "no own guild";
    EXPECT_EQ(GuildCliGetGuildValueD(0), GUILD_VALUE_D_DEFAULT);
    // Value starts at 9 so that the 0 expected below proves the call wrote it.
    uint32_t faction = 0, value = 9;
    GuildCliGetGuildFaction(77, &faction, &value);
    EXPECT_EQ(faction, GUILD_NO_FACTION);
    EXPECT_EQ(value, 0u);
    for (const Row& row : rows) {
        // Each row starts from an empty context, so the status under test is not mixed with the
        // row before.
        GuildCliContextClear();
        Describe(12, row.status, 2, 300);
        uint8_t key[GUILD_KEY_BYTES];
        // The seed has to be the one Describe uses for guild 12 by default, id times 16; the
        // lookup by key further down relies on it.
        Key(key, 12 * 16);
        ASSERT_TRUE(GuildCliJoined(12, key, 3, u"Me"));
        // The same mission is stored for each row; whether the getter shows it depends on the
        // guild's status alone.
        GuildCliSetHallMission(150);
        EXPECT_EQ(GuildCliGetGuildCape(0) != nullptr, row.cape) << "status " << row.status;
        EXPECT_EQ(GuildCliGetGuildHallMission(), row.hall) << "status " << row.status;
        EXPECT_EQ(std::u16string(GuildCliGetGuildTag(0)), u"TAG");
        GuildCliGetGuildFaction(0, &faction, &value);
        EXPECT_EQ(faction, 2u);
        EXPECT_EQ(value, 300u);
        EXPECT_EQ(GuildCliFindGuildByKey(key), GuildCliGetGuild(12));
        EXPECT_EQ(std::u16string(GuildCliGetCharacterName()), u"Me");
    }
}

// Sends a full info, a short one with the same key and a short one with another key under one id,
// and checks which values survive each step.
TEST_F(GuildTable, InfoForAnotherKeyStartsTheRecordOver) {
    GuildCliGuildInfo full;
    full.guildId = 5;
    Key(full.key, 1);
    full.full = true;
    full.valueA = 11;
    full.valueB = 12;
    full.valueC = 13;
    full.valueD = 2;
    // 3 sets both bits, so the record should carry both info flags besides the full-info flag.
    full.infoFlags = 3;
    GuildCliGuildInfoReceived(full);
    const GuildCliGuild* guild = GuildCliGetGuild(5);
    ASSERT_NE(guild, nullptr);
    EXPECT_EQ(guild->flags, GUILD_FLAG_FULL_INFO | GUILD_FLAG_INFO_BIT0 | GUILD_FLAG_INFO_BIT1);
    EXPECT_EQ(GuildCliGetMarkedGuildId(), 5u) << "bit 1 marks the guild";
    EXPECT_TRUE(GuildCliTestGuildFlag2(5));
    EXPECT_EQ(TakeIds(), std::vector<uint32_t>{UI_MSG_GUILD_INFO_FULL});

    Describe(5, 0, 1, 0, 1); // the same key: values A, B and D stay, C becomes 0
    EXPECT_EQ(GuildCliGetGuildValueA(5), 11u);
    EXPECT_EQ(GuildCliGetGuildValueC(5), 0u);
    EXPECT_EQ(GuildCliGetGuildValueD(5), 2u);
    Describe(5, 0, 1, 0, 99); // another key under the id
    EXPECT_EQ(GuildCliGetGuildValueA(5), 0u);
    EXPECT_EQ(GuildCliGetGuildValueB(5), 0u);
    EXPECT_EQ(GuildCliGetGuildValueD(5), GUILD_VALUE_D_DEFAULT);
    // The index must have let go of the first key when the record was started over for seed 99.
    uint8_t oldKey[GUILD_KEY_BYTES];
    Key(oldKey, 1);
    EXPECT_EQ(GuildCliFindGuildByKey(oldKey), nullptr) << "the old key no longer finds it";
}

// Setters, joining and alliance entries all need a described guild; each must refuse and raise no
// event.
TEST_F(GuildTable, ValuesForAnUnknownGuildAreDropped) {
    EXPECT_FALSE(GuildCliSetGuildValue(4, GuildCliValue::A, 1));
    EXPECT_FALSE(GuildCliSetGuildFaction(4, 1, 1));
    uint8_t key[GUILD_KEY_BYTES];
    Key(key, 4);
    EXPECT_FALSE(GuildCliJoined(4, key, 5, u"Me")) << "an own guild nobody described";
    EXPECT_EQ(GuildCliGetOwnGuildId(), 0u);
    EXPECT_FALSE(GuildCliAllianceReceived(4, key, 1, 0));
    EXPECT_TRUE(Events().empty());
    GuildCliGuildInfo huge;
    huge.guildId = 0x10000; // ids travel as 16 bits
    // 65536 is the first id above the 16-bit range, so it is refused before the table can grow to
    // hold it.
    GuildCliGuildInfoReceived(huge);
    EXPECT_EQ(GuildCliGetGuild(0x10000), nullptr);
}

class GuildAlliance : public GuildState {
protected:
    void SetUp() override {
        GuildState::SetUp();
        // Describes guilds 1 to 4 with faction values 10, 20, 30 and 40. Guild 4 has faction 2 and
        // the others faction 1, which gives the faction sum something to leave out.
        for (uint32_t id : {1u, 2u, 3u, 4u})
            Describe(id, 0, id == 4 ? 2 : 1, 10 * id);
        // Seed 16 is 1 * 16, the key guild 1 was described with.
        Key(m_own, 16);
        ASSERT_TRUE(GuildCliJoined(1, m_own, GUILD_RANK_LEADER, u"Me"));
        // Drops the events of the set-up, so each test compares just those it causes.
        Events().clear();
    }
    // Fills the id's own row and returns it, so several keys can be in use at once. Ids must stay
    // below 8, the number of rows.
    const uint8_t* KeyOf(uint32_t id) {
        Key(m_keys[id], uint8_t(id * 16));
        return m_keys[id];
    }
    std::vector<uint32_t> ListIds() {
        std::vector<uint32_t> ids;
        for (const GuildCliAllianceEntry* e = GuildCliAllianceNext(nullptr); e;
             e = GuildCliAllianceNext(e))
            ids.push_back(e->guildId);
        return ids;
    }
    uint8_t m_own[GUILD_KEY_BYTES];
    uint8_t m_keys[8][GUILD_KEY_BYTES];
};

TEST_F(GuildAlliance, TheLeaderGoesFirstAndTheOwnEntryStandsInAlone) {
    EXPECT_EQ(ListIds(), std::vector<uint32_t>{1}) << "the own entry while the list is empty";
    EXPECT_EQ(GuildCliGetAllianceLeaderGuildId(), 1u);
    EXPECT_TRUE(GuildCliIsAllianceLeader());

    // Guild 2 arrives before the leader on purpose: 3 must then move ahead of it, while 4 goes to
    // the end.
    ASSERT_TRUE(GuildCliAllianceReceived(2, KeyOf(2), 2, 0));
    ASSERT_TRUE(GuildCliAllianceReceived(3, KeyOf(3), GUILD_ALLIANCE_LEADER, 0));
    ASSERT_TRUE(GuildCliAllianceReceived(4, KeyOf(4), 2, 0));
    EXPECT_EQ(ListIds(), (std::vector<uint32_t>{3, 2, 4}));
    EXPECT_EQ(GuildCliGetAllianceLeaderGuildId(), 3u);
    EXPECT_FALSE(GuildCliIsAllianceLeader());
    EXPECT_TRUE(GuildCliIsInAlliance(2));
    EXPECT_EQ(GuildCliAllianceGetKind(3), GUILD_ALLIANCE_LEADER);
    EXPECT_EQ(GuildCliAllianceGetKind(1), GUILD_ALLIANCE_LEADER) << "the own entry";
    // In order: guild 2 added, the own entry removed because a leader arrives, leader 3 added,
    // guild 4 added.
    EXPECT_EQ(TakeIds(),
              (std::vector<uint32_t>{UI_MSG_GUILD_ALLIANCE_ADD, UI_MSG_GUILD_ALLIANCE_REMOVE,
                                     UI_MSG_GUILD_ALLIANCE_ADD, UI_MSG_GUILD_ALLIANCE_ADD}))
        << "a leader first takes the own entry off the window";

    // Faction: the leader's, summed over entries of kind 2 and more of that faction.
    uint32_t faction = 0, value = 0;
    GuildCliGetAllianceFaction(&faction, &value);
    EXPECT_EQ(faction, 1u);
    // Guild 4 is of kind 2 too, but its faction differs from the leader's, so its 40 stays out of
    // the sum.
    EXPECT_EQ(value, 30u + 20u);

    GuildCliAllianceRemove(KeyOf(3));
    EXPECT_EQ(TakeIds(),
              (std::vector<uint32_t>{UI_MSG_GUILD_ALLIANCE_REMOVE, UI_MSG_GUILD_ALLIANCE_ADD}))
        << "the leader gone, the own entry comes back";
    EXPECT_FALSE(GuildCliIsInAlliance(3));
    // Guild 1 is not in the received list; its key matches the own entry, which still takes the
    // path that clears the whole list.
    GuildCliAllianceRemove(m_own);
    EXPECT_EQ(ListIds(), std::vector<uint32_t>{1}) << "the own guild leaving empties the list";
    EXPECT_EQ(TakeIds(),
              (std::vector<uint32_t>{UI_MSG_GUILD_ALLIANCE_CLEAR, UI_MSG_GUILD_ALLIANCE_ADD}));
}

TEST_F(GuildAlliance, ALostConnectionKeepsEntriesByKeyUntilInfoNamesThemAgain) {
    // The value 7 is there to show at the end that the entry itself survived and was not made
    // anew.
    ASSERT_TRUE(GuildCliAllianceReceived(2, KeyOf(2), 2, 7));
    GuildCliReset();
    EXPECT_EQ(ListIds(), std::vector<uint32_t>{0}) << "known by key only";
    EXPECT_EQ(GuildCliGetGuild(2), nullptr) << "the guild table is emptied";
    // Seed 2 * 16 is guild 2's key, so the entry is found by key and takes the id 9.
    Describe(9, 0, 1, 0, 2 * 16); // the same guild under its new id
    EXPECT_EQ(ListIds(), std::vector<uint32_t>{9});
    EXPECT_TRUE(GuildCliIsInAlliance(9));
    EXPECT_EQ(GuildCliAllianceNext(nullptr)->value, 7u);
}

TEST_F(GuildAlliance, AnAllianceOfKind2WithdrawsTheInvitationsOfKind0) {
    // Guilds 5 to 7 were not described; an invitation needs no record in the guild table.
    GuildCliInvitationAdd(0, KeyOf(5));
    GuildCliInvitationAdd(2, KeyOf(6));
    GuildCliInvitationAdd(0, KeyOf(7));
    Events().clear();
    ASSERT_TRUE(GuildCliAllianceReceived(2, KeyOf(2), 2, 0));
    EXPECT_EQ(GuildCliGetInvitationCount(0), 0u);
    EXPECT_EQ(GuildCliGetInvitationCount(2), 1u);
    // One removal for each of the two kind 0 invitations, both ahead of the alliance entry.
    EXPECT_EQ(TakeIds(),
              (std::vector<uint32_t>{UI_MSG_GUILD_INVITATION_REMOVE, UI_MSG_GUILD_INVITATION_REMOVE,
                                     UI_MSG_GUILD_ALLIANCE_ADD}));
    // Joining again clears the remaining invitation, and the joined event must be the only one
    // raised.
    GuildCliJoined(1, m_own, 4, u"Me");
    EXPECT_EQ(GuildCliGetInvitationCount(2), 0u) << "joining drops kind 2 without events";
    EXPECT_EQ(TakeIds(), std::vector<uint32_t>{UI_MSG_GUILD_JOINED});
}

} // namespace
