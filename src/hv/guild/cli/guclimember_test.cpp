// The roster with its staged updates, the history, map-location guilds, the message of the
// day and the own guild's life.
#include "hv/comm/commtest.h"
#include "hv/guild/cli/guclitest.h"

namespace {

class GuildRoster : public GuildState {
protected:
    // Value C is 40 for each member added here, so that the update test can recognise it as the
    // previous value.
    uint32_t Add(const char16_t* name, uint32_t rank, const char16_t* display = u"") {
        GuildCliMemberInfo info;
        info.memberName = name;
        info.displayName = display;
        info.rank = rank;
        info.valueC = 40;
        return GuildCliMemberAdd(info);
    }
};

TEST_F(GuildRoster, SlotsAreReusedLastFreedFirstAndANameIsReplaced) {
    EXPECT_EQ(Add(u"Ann", 5), 1u) << "slot 0 is never used";
    EXPECT_EQ(Add(u"Bo", 3), 2u);
    EXPECT_EQ(Add(u"Cy", 0, u"Cyrus"), 3u);
    EXPECT_EQ(std::u16string(GuildCliGetMember(1)->displayName), u"Ann") << "no display name given";
    EXPECT_EQ(std::u16string(GuildCliGetMember(3)->displayName), u"Cyrus");
    // Ann with rank 5 and Bo with rank 3 count as officers, Cy with rank 0 does not.
    EXPECT_EQ(GuildCliGetOfficerCount(), 2u);
    // The order of removal matters: slot 1 is freed, then slot 3, so Di below gets 3 and Ed gets
    // 1.
    GuildCliMemberRemove(u"Ann");
    GuildCliMemberRemove(u"Cy");
    // Removing an unknown name changes neither the count nor the free list.
    GuildCliMemberRemove(u"Nobody");
    EXPECT_EQ(GuildCliGetMemberCount(), 1u);
    EXPECT_EQ(Add(u"Di", 1), 3u) << "the last freed slot first";
    EXPECT_EQ(Add(u"Ed", 1), 1u);
    // Forgets the earlier events, so that the ids checked below come from the replacement alone.
    Events().clear();
    EXPECT_EQ(Add(u"Bo", 4), 2u) << "the same name replaces the member";
    EXPECT_EQ(TakeIds(),
              (std::vector<uint32_t>{UI_MSG_GUILD_MEMBER_REMOVE, UI_MSG_GUILD_MEMBER_ADD}));
    EXPECT_EQ(GuildCliGetMemberCount(), 3u);
    // Ann is gone, Bo now has rank 4, and Di and Ed have rank 1, which leaves Bo as the one
    // officer.
    EXPECT_EQ(GuildCliGetOfficerCount(), 1u);
    std::vector<std::u16string> names;
    // The walk follows the slots, not the order of adding: Ed in 1, Bo in 2, Di in 3.
    uint32_t slot = 0;
    while (const GuildCliMember* member = GuildCliNextMember(&slot))
        names.push_back(member->memberName);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Ed", u"Bo", u"Di"}));
}

TEST_F(GuildRoster, AStagedUpdateWaitsForAMemberTheRosterKnows) {
    Add(u"Ann", 2);
    Now() = 1000;
    GuildCliMemberUpdate& update = GuildCliStagedUpdate();
    // The flags say which parts count. The display name and text are left unflagged and so would
    // not be copied.
    update.flags |= GUILD_UPDATE_RANK | GUILD_UPDATE_VALUES;
    update.rank = 4;
    update.valueA = 7;
    update.valueC = 8;
    // The clock moves on before the update is applied, so the member's old time and its renewed
    // time can be told apart.
    Now() = 2500;
    Events().clear();
    GuildCliMemberApplyUpdate(u"Nobody");
    EXPECT_TRUE(Events().empty()) << "an unknown member keeps the update staged";
    GuildCliMemberApplyUpdate(u"Ann");
    ASSERT_EQ(Events().size(), 1u);
    const GuildEvent e = Events()[0];
    EXPECT_EQ(e.id, UI_MSG_GUILD_MEMBER_UPDATE);
    EXPECT_EQ(e.a, uintptr_t(GuildCliGetMember(1)));
    EXPECT_EQ(e.b, 1000u) << "the previous time";
    EXPECT_EQ(e.c, 40u) << "the previous value C";
    EXPECT_EQ(GuildCliGetMember(1)->rank, 4u);
    EXPECT_EQ(GuildCliGetMember(1)->time, 2500u) << "new values renew the time";
    // The move from rank 2 to rank 4 takes the officer count from 0 to 1.
    EXPECT_EQ(GuildCliGetOfficerCount(), 1u) << "the rank count moved";
    Events().clear();
    // The first successful apply used up the staged update, so the second finds none.
    GuildCliMemberApplyUpdate(u"Ann");
    EXPECT_TRUE(Events().empty()) << "nothing staged: nothing applied";
}

TEST_F(GuildRoster, HistoryAndLocationGuildsKeepTheirOrder) {
    GuildCliHistoryAdd(3, u"first");
    GuildCliHistoryAdd(4, u"second");
    ASSERT_NE(GuildCliGetHistoryEvent(1), nullptr);
    // History events are numbered from 0, so the second event has index 1 and index 2 is past the
    // end.
    EXPECT_EQ(GuildCliGetHistoryEvent(1)->index, 1u);
    EXPECT_EQ(GuildCliGetHistoryEvent(2), nullptr);

    auto add = [](uint32_t missionId) {
        GuildCliLocationGuild entry{};
        entry.missionId = missionId;
        GuildCliLocationAdd(entry);
    };
    // The ids go in unsorted, to show that the lookup works whatever order the entries arrive in.
    for (uint32_t id : {30u, 10u, 20u})
        add(id);
    GuildCliLocationsComplete(0x1FF);
    // Of 0x1FF the low eight bits come back, so bit 8 is dropped.
    EXPECT_EQ(GuildCliGetLocationListValue(), 0xFFu);
    for (uint32_t id : {10u, 20u, 30u})
        EXPECT_NE(GuildCliFindLocationGuild(id), nullptr) << id;
    // 15 lies between two stored ids, so a lookup that settled for the nearest entry would fail
    // here.
    EXPECT_EQ(GuildCliFindLocationGuild(15), nullptr);
    add(40); // the first entry after a complete list starts the next one
    GuildCliLocationsComplete(1);
    // The old entries stayed until 40 was added. After that the finished list holds 40 and no
    // longer 10.
    EXPECT_EQ(GuildCliFindLocationGuild(10), nullptr);
    EXPECT_NE(GuildCliFindLocationGuild(40), nullptr);
}

TEST_F(GuildRoster, TheMessageOfTheDayIsPostedAndLeavingForgetsTheGuild) {
    CommChatWatch chat;
    GuildCliMotdReceived(u"", u"Ann");
    EXPECT_EQ(chat.Latest(10), nullptr) << "an empty message is not posted";
    // An empty message does not record its author either.
    EXPECT_EQ(std::u16string(GuildCliGetMotdAuthor()), u"");
    GuildCliMotdReceived(u"Raid at nine", u"Ann");
    ASSERT_NE(chat.Latest(10), nullptr);
    EXPECT_EQ(std::u16string(GuildCliGetMotdAuthor()), u"Ann");

    // The guild has to be described before it can be joined, since GuildCliJoined refuses an
    // unknown one. Seed 48 is 3 * 16, the key Describe gives guild 3.
    Describe(3);
    uint8_t key[GUILD_KEY_BYTES];
    Key(key, 48);
    GuildCliJoined(3, key, 4, u"Me");
    Add(u"Ann", 2);
    GuildCliHistoryAdd(1, u"x");
    GuildCliInvitationAdd(1, key);
    // The smaller value comes second, so a plain overwrite would leave 4 and fail the check.
    GuildCliSetJoinValue(9);
    GuildCliSetJoinValue(4);
    EXPECT_EQ(GuildCliGetJoinValue(), 9u) << "the larger value stays";
    // Another name than the one joined with, to show that leaving stores the name it is given.
    GuildCliLeft(u"Me2");
    EXPECT_EQ(GuildCliGetOwnGuildId(), 0u);
    EXPECT_EQ(GuildCliGetMemberCount(), 0u);
    EXPECT_EQ(GuildCliGetHistoryCount(), 0u);
    EXPECT_EQ(GuildCliGetMotd()[0], 0);
    EXPECT_EQ(GuildCliGetInvitationCount(1), 1u) << "leaving keeps the invitations";
    EXPECT_EQ(GuildCliGetJoinValue(), 9u);
    EXPECT_EQ(std::u16string(GuildCliGetCharacterName()), u"Me2");
    // The reset also clears what leaving kept, the invitations and the join value, and the next
    // invitation takes slot 1 again.
    GuildCliGuildReset();
    EXPECT_EQ(GuildCliGetInvitationCount(1), 0u);
    EXPECT_EQ(GuildCliGetJoinValue(), 0u);
    EXPECT_EQ(GuildCliInvitationAdd(1, key), 1u);
}

} // namespace
