// Parties as the server's messages build them: members, marked players, team agents, the
// membership lock and the reset.
#include <gtest/gtest.h>

#include "hv/party/cli/pyclitest.h"

namespace {

using pyclitest::Events;
using pyclitest::PartyFixture;
using pyclitest::Seen;

// Feeds the party code the calls that server messages lead to, then checks what the accessors
// return and which UI events were recorded. The fixture member gives each test its own set-up,
// while PartyCliCtx and the Events() log are shared by the calls inside a test, so tests clear the
// log once their set-up is done. Party id 0 means the own party, both as an argument and in
// events. That alias works only after an own party has been named, which is why parties are built
// first and claimed afterwards.
class PartyCliParty : public ::testing::Test {
protected:
    PartyFixture m_fixture;
};

TEST_F(PartyCliParty, WithoutAnOwnPartyAccessorsGiveNothing) {
    EXPECT_EQ(PartyCliGetOwnPartyId(), 0u);
    EXPECT_EQ(PartyCliGetPlayerCount(0), 0u);
    EXPECT_EQ(PartyCliGetPlayer(0, 0), nullptr);
    EXPECT_EQ(PartyCliGetMember(0, 0), nullptr);
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 5), nullptr);
    EXPECT_EQ(PartyCliGetMarkingPlayer(0), nullptr);
    EXPECT_EQ(PartyCliGetPlayerToggle(9, 5), 1u) << "an unknown party reads as toggled";
    // Starts at a non-zero value so the check below proves that a failed search writes 0 to the
    // index instead of leaving it alone.
    uint32_t index = 7;
    EXPECT_FALSE(PartyCliFindPlayer(0, 5, &index));
    EXPECT_EQ(index, 0u);
}

TEST_F(PartyCliParty, BuildingIsSilentAndTheMembersFollowTheCopiedEntries) {
    PartyCliOnBuildBegin(7);
    PartyCliOnPlayerAdd(7, 30, 0x7); // bit 2 of the message's flags is not kept
    PartyCliOnPlayerAdd(7, 10, 0);
    PartyCliOnHeroAdd(7, 10, 501, 3, 9);
    PartyCliOnHeroAdd(7, 99, 502, 4, 0); // its owner is no player of the party
    PartyCliOnHeroAdd(7, 30, 503, 1, 0);
    PartyCliOnHenchmanAdd(7, 400, u"Henchman", 1, 2);
    PartyCliOnHenchmanAdd(7, 400, u"Again", 3, 4); // already listed
    PartyCliOnBuildEnd(7);
    EXPECT_TRUE(Events().empty()) << "the building record announces nothing";
    // Comes after the build has ended, and from here on id 0 resolves to party 7. The team agent
    // is added outside the building, yet it still takes the last place in the member list.
    PartyCliOnOwnParty(7, 1);
    PartyCliAddTeamAgent(7, 300);

    EXPECT_EQ(PartyCliGetOwnPartyId(), 7u);
    EXPECT_EQ(PartyCliGetPlayerCount(0), 2u);
    EXPECT_EQ(PartyCliGetPlayer(0, 0)->flags, 3u);
    EXPECT_EQ(PartyCliGetHenchmanCount(7), 1u);
    // All three heroes are stored, including 502, whose owner 99 is not a player. Only the member
    // list leaves it out, so the hero count and the number of hero members can differ.
    EXPECT_EQ(PartyCliGetHeroCount(0), 3u);
    const struct {
        uint32_t kind;
        uint32_t id;
    } members[] = {
        {PARTY_MEMBER_PLAYER, 30}, {PARTY_MEMBER_AGENT, 503}, {PARTY_MEMBER_PLAYER, 10},
        {PARTY_MEMBER_AGENT, 501}, {PARTY_MEMBER_AGENT, 400}, {PARTY_MEMBER_AGENT, 300},
    };
    // The expected order is each player in order of arrival, followed directly by that player's
    // heroes, then the henchmen, then the team agents. Player 30 was added first, so it takes
    // index 0 and its hero 503 takes index 1, although 503 was the last hero to arrive.
    for (uint32_t i = 0; i < 6; ++i) {
        const PartyCliMember* member = PartyCliGetMember(0, i);
        ASSERT_NE(member, nullptr) << "member " << i;
        EXPECT_EQ(member->index, i);
        EXPECT_EQ(member->kind, members[i].kind) << "member " << i;
        EXPECT_EQ(member->id, members[i].id) << "member " << i;
    }
    EXPECT_EQ(PartyCliGetMember(0, 6), nullptr);
    EXPECT_EQ(PartyCliFindMemberByAgent(7, 502), nullptr) << "a hero without its owner";
    uint32_t owner = 0;
    EXPECT_TRUE(PartyCliFindHero(0, 502, &owner));
    EXPECT_EQ(owner, 99u);
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 501)->index, 3u);
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 300)->index, 5u);
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 10)->index, 2u);
    // 501 is a hero's agent id. Player ids and agent ids are separate number spaces, so a search
    // by player must not match a member of the agent kind.
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 501), nullptr);

    // A player leaving drops its member and, with it, its hero's.
    PartyCliOnPlayerRemove(0, 30);
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 503), nullptr);
    // Indices close up after the removal: 30 and 503 are gone, so player 10 moves from 2 to 0.
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 10)->index, 0u);
    ASSERT_EQ(Seen(UI_MSG_PARTY_PLAYER_REMOVE).size(), 1u);
    EXPECT_EQ(Seen(UI_MSG_PARTY_PLAYER_REMOVE)[0].words, (std::vector<uint32_t>{0, 30}));
}

TEST_F(PartyCliParty, EntriesOutsideBuildingAreAnnouncedWithTheOwnPartyAsZero) {
    PartyFixture::MakeOwnParty(7, {10}, true);
    PartyCliOnBuildBegin(8);
    PartyCliOnBuildEnd(8);
    // Drops the set-up's events, so the two additions counted below can only come from the calls
    // that follow.
    Events().clear();
    PartyCliOnPlayerAdd(7, 11, 0);
    PartyCliOnPlayerAdd(8, 12, 0);
    PartyCliOnPlayerAdd(9, 13, 0); // unknown party: ignored
    const auto added = Seen(UI_MSG_PARTY_PLAYER_ADD);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].words[0], 0u);
    EXPECT_EQ(static_cast<const PartyCliPlayer*>(added[1].entry)->playerId, 12u);
    // Party 8 is not the own party, so its event carries the real id, while the addition to party
    // 7 carried 0.
    EXPECT_EQ(added[1].words[0], 8u);
    EXPECT_EQ(PartyCliGetPlayerCount(8), 1u);
    EXPECT_EQ(PartyCliGetPlayerCount(9), 0u);
}

TEST_F(PartyCliParty, MarkedPlayersStackWithTheMostRecentOnTop) {
    PartyFixture::MakeOwnParty(7, {10, 20, 30}, false);
    Events().clear();
    // {player, agent} -> the event's {top player, top agent, cleared player}.
    const struct {
        uint32_t player;
        uint32_t agent;
        uint32_t event[3];
        uint32_t top; // player on top afterwards; 0: none
    } steps[] = {
        {10, 100, {10, 100, 0}, 10}, {20, 200, {20, 200, 0}, 20},
        {30, 300, {30, 300, 0}, 30}, {20, 0, {0, 0, 20}, 30}, // not the top: cleared alone
        {30, 0, {10, 100, 30}, 10},  // the top: the previous one becomes the top
        {10, 101, {10, 101, 0}, 10}, // a new mark moves it to the top again
        {10, 0, {0, 0, 10}, 0},      // the last one: nothing left on top
    };
    // The stack, top first, runs 10; 20 10; 30 20 10; 30 10 after 20 is cleared; 10 after 30 is
    // cleared; 10 again with agent 101; then empty. An event names a top player only when the top
    // was set or uncovered, so clearing 20 from the middle reports zeros and the cleared player.
    for (const auto& s : steps) {
        Events().clear();
        PartyCliSetPlayerMark(s.player, s.agent);
        const auto marks = Seen(UI_MSG_PARTY_MARK);
        ASSERT_EQ(marks.size(), 1u) << "player " << s.player << " agent " << s.agent;
        EXPECT_EQ(marks[0].words, std::vector<uint32_t>(s.event, s.event + 3))
            << "player " << s.player << " agent " << s.agent;
        const PartyCliPlayer* top = PartyCliGetMarkingPlayer(0);
        EXPECT_EQ(top ? top->playerId : 0u, s.top);
    }
    Events().clear();
    PartyCliSetPlayerMark(55, 500); // not in the party
    EXPECT_TRUE(Events().empty());

    // The stack holds positions among the players: a player leaving moves the later ones.
    PartyCliSetPlayerMark(20, 200);
    PartyCliSetPlayerMark(30, 300);
    // Players 20 and 30 sat at positions 1 and 2 and now sit at 0 and 1. Stack entries that were
    // not shifted would point at the wrong player or past the end.
    PartyCliOnPlayerRemove(0, 10);
    ASSERT_NE(PartyCliGetMarkingPlayer(0), nullptr);
    EXPECT_EQ(PartyCliGetMarkingPlayer(0)->playerId, 30u);
    EXPECT_EQ(PartyCliGetMarkingPlayer(1)->playerId, 20u);
    // Removing a marked player also takes its entry off the stack, which leaves 20 as the only
    // mark.
    PartyCliOnPlayerRemove(0, 30);
    EXPECT_EQ(PartyCliGetMarkingPlayer(0)->markedAgent, 200u);
    EXPECT_EQ(PartyCliGetMarkingPlayer(1), nullptr);
}

TEST_F(PartyCliParty, TeamAgentsAreAddedOnceAndAnUnknownIdMakesTheParty) {
    PartyCliAddTeamAgent(12, 700);
    PartyCliAddTeamAgent(12, 700);
    PartyCliAddTeamAgent(12, 701);
    EXPECT_EQ(PartyCliGetTeamAgentCount(12), 2u);
    EXPECT_EQ(*PartyCliGetTeamAgent(12, 1), 701u);
    // Three calls give two events, because the repeated 700 is neither stored nor announced.
    EXPECT_EQ(Seen(UI_MSG_PARTY_TEAM_AGENT_ADD).size(), 2u);
    PartyCliRemoveTeamAgent(12, 700);
    PartyCliRemoveTeamAgent(13, 700); // unknown party: nothing
    ASSERT_EQ(Seen(UI_MSG_PARTY_TEAM_AGENT_REMOVE).size(), 1u);
    EXPECT_EQ(Seen(UI_MSG_PARTY_TEAM_AGENT_REMOVE)[0].words, (std::vector<uint32_t>{12, 700}));
    EXPECT_EQ(PartyCliFindMemberByAgent(12, 701)->index, 0u);
    // Party ids travel as 16-bit fields, so 65535 is the highest one. For 70000 no party is made,
    // unlike for 12 above.
    PartyCliAddTeamAgent(70000, 1); // past the ids the server can send
    EXPECT_EQ(PartyCliGetTeamAgentCount(70000), 0u);
}

TEST_F(PartyCliParty, MembershipLockCountsBattleModeAndEntering) {
    PartyCliOnBattleMode(true);
    PartyCliOnMode(2, 0);
    // The lock is a count: battle mode adds one and a non-zero mode adds another, giving 2 here.
    // Leaving battle mode brings it to 1, still locked, and mode 0 brings it to 0.
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    PartyCliOnMode(3, 1); // one non-zero mode to another: no step
    EXPECT_TRUE(PartyCliIsEnteringOrServerBit());
    PartyCliOnBattleMode(false);
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    PartyCliOnMode(0, 0);
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    const auto locks = Seen(UI_MSG_PARTY_MEMBERSHIP_LOCK);
    // Events come only when the count leaves or reaches zero, so four steps of the count give one
    // lock and one unlock.
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_EQ(locks[0].words[0], 1u);
    EXPECT_EQ(locks[1].words[0], 0u);
    EXPECT_EQ(Seen(UI_MSG_PARTY_ENTERING).size(), 2u);
    // A server leaving battle mode twice would take the count below zero and lock for good.
    PartyCliOnBattleMode(false);
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    PartyCliOnBattleMode(true);
    EXPECT_TRUE(PartyCliIsMembershipLocked());
}

TEST_F(PartyCliParty, BattlesStayWithinTheirTwentySlotsAndListInIndexOrder) {
    PartyCliBattle battle = {};
    const uint32_t stored[] = {3, 1, 19, 25};
    for (uint32_t index : stored) {
        battle.index = index;
        battle.kind = index == 19 ? 6 : 0; // kind 6 needs its tournament
        battle.tournamentId = index == 19 ? 5 : 0;
        PartyCliOnBattleStore(battle);
    }
    EXPECT_EQ(PartyCliGetBattle(25), nullptr) << "an index past the 20 slots";
    uint32_t index = 0;
    std::vector<uint32_t> listed;
    // The index is passed by pointer and moves past each battle returned, so the loop visits
    // ascending slots whatever order they were stored in.
    while (const PartyCliBattle* b = PartyCliNextBattle(&index))
        listed.push_back(b->index);
    // Battle 19 is stored but not listed, because it is of kind 6 and its tournament 5 is not
    // known here. The direct lookup below still finds it.
    EXPECT_EQ(listed, (std::vector<uint32_t>{1, 3}));
    EXPECT_NE(PartyCliGetBattle(19), nullptr);
}

TEST_F(PartyCliParty, MessagesOutOfOrderOrNamingNobodyChangeNothing) {
    PartyFixture::MakeOwnParty(7, {10}, true);
    Events().clear();
    PartyCliOnBuildEnd(8); // no party being built
    PartyCliOnBuildBegin(8);
    PartyCliOnPlayerAdd(8, 20, 0);
    PartyCliOnBuildBegin(9); // one at a time: the first goes on
    PartyCliOnPlayerAdd(8, 21, 0);
    PartyCliOnBuildEnd(9); // not the one being built
    PartyCliOnBuildEnd(8);
    // Player 21 arrived after the refused begin for 9 and still landed in party 8, so the refused
    // message did not disturb the running build.
    EXPECT_EQ(PartyCliGetPlayerCount(8), 2u);
    EXPECT_EQ(PartyCliGetPlayerCount(9), 0u);
    PartyCliOnOwnParty(12, 1); // unknown party
    EXPECT_EQ(PartyCliGetOwnPartyId(), 7u);
    PartyCliOnPlayerRemove(0, 99);  // absent player
    PartyCliOnPlayerRemove(12, 10); // unknown party
    EXPECT_EQ(PartyCliGetPlayerCount(0), 1u);
    EXPECT_EQ(PartyCliGetPlayerToggle(0, 99), 0u) << "an absent player is not toggled";
    PartyCliOnInviteLink(12, true); // unknown party
    PartyCliOnInviteLink(8, true);
    PartyCliOnInviteLink(8, false); // already in a list
    PartyCliOnInviteUnlink(8, false);
    std::vector<uint32_t> sent, received;
    PartyCliGetInvitesSent(&sent);
    PartyCliGetInvitesReceived(&received);
    // A party sits in one invite list at a time. The second link, as received, is refused, and
    // unlinking it from the received list leaves the sent entry in place.
    EXPECT_EQ(sent, std::vector<uint32_t>{8});
    EXPECT_TRUE(received.empty());
    // The search goes through the players of invited parties: 21 belongs to party 8, while 10 is
    // in the own party only.
    EXPECT_TRUE(PartyCliIsInvitedPlayer(21));
    EXPECT_FALSE(PartyCliIsInvitedPlayer(10));
    EXPECT_TRUE(Seen(UI_MSG_PARTY_OWN_PARTY).empty());
    EXPECT_TRUE(Seen(UI_MSG_PARTY_PLAYER_REMOVE).empty());
}

TEST_F(PartyCliParty, ResetForgetsPartiesButKeepsTheServerWord) {
    PartyFixture::MakeOwnParty(7, {10, 20}, true);
    PartyCliSetPlayerMark(10, 100);
    PartyCliOnBattleMode(true);
    PartyCliOnRedirect();
    PartyCliCtx().serverWord = 1;
    PartyCliReset();
    EXPECT_EQ(PartyCliGetOwnPartyId(), 0u);
    EXPECT_EQ(PartyCliGetStateFlags(), 0u);
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_EQ(PartyCliGetMarkingPlayer(0), nullptr);
    EXPECT_EQ(PartyCliGetPlayerCount(7), 0u);
    // No mode was set in this test, so the answer can only come from the server word, which the
    // reset leaves alone.
    EXPECT_TRUE(PartyCliIsEnteringOrServerBit());
}

} // namespace
