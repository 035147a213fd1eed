// Skill targets as the character client decides them from what it knows of the agents, and
// the parties of a team following its agents on a game map.
#include <gtest/gtest.h>

#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/char/cli/charclitestworld.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliservices.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliint.h"

namespace {

using charclitest::TestWorld;

// Builds a small cast of players and monsters and checks which of them each skill target type
// accepts. SetUp registers the player and class records first, then makes the agents and forms the
// own party. The answers draw on several clients at once: status and class from the character
// client, membership from the party client, and the controlled player from the mission client. No
// agent is controlled until a test calls TakeControl. The last test instead follows display
// entries into the parties listed for their team.
constexpr uint32_t TEAM = 0x7465616D;
constexpr uint32_t FOES = 0x666F6573;
// Player ids and agent ids do not overlap, so passing one where the other is expected fails a test
// instead of matching by chance.
constexpr uint32_t ME = 3, ME_AGENT = 10;
constexpr uint32_t ALLY = 4, ALLY_AGENT = 11;
constexpr uint32_t STRANGER = 5, STRANGER_AGENT = 12; // a player outside the party
constexpr uint32_t FOE_AGENT = 20, NPC_AGENT = 21;

class CharCliTargets : public ::testing::Test {
protected:
    void SetUp() override {
        CharCliReset();
        PartyCliReset();
        MissionCliResetForTest();
        PartyCliServicesInstall(); // membership is the party client's
        m_world.Install();
        CharCliSetPlayerTeamToken(TEAM);
        const CharCliAppearance player = {};
        CharCliPlayerAdd(ME, ME_AGENT, player, u"Me");
        CharCliPlayerAdd(ALLY, ALLY_AGENT, player, u"Ally");
        CharCliPlayerAdd(STRANGER, STRANGER_AGENT, player, u"Stranger");
        // The fifth words differ in bits 3 and 9 (0x208), which the foe has and the npc lacks. The
        // expected answers below depend on these records.
        CharCliMonsterClassSet(1, {{0, 0, 0, 0, 0x4308, 0, 0, 0}}, u"foe");
        CharCliMonsterClassSet(2, {{0, 0, 0, 0, 0x4100, 0, 0, 0}}, u"npc");
        // A player's class id is the base plus the player id, so the player records above have to
        // exist before their agents are made.
        Make(ME_AGENT, CHAR_CLASS_PLAYER_BASE + ME, TEAM);
        Make(ALLY_AGENT, CHAR_CLASS_PLAYER_BASE + ALLY, TEAM);
        Make(STRANGER_AGENT, CHAR_CLASS_PLAYER_BASE + STRANGER, TEAM);
        Make(FOE_AGENT, CHAR_CLASS_MONSTER_BASE + 1, FOES);
        Make(NPC_AGENT, CHAR_CLASS_MONSTER_BASE + 2, TEAM);
        // The own party: me and the ally.
        PartyCliOnBuildBegin(6);
        // Members are added between begin and end, and only then is party 6 named as the own one.
        // The stranger is left out although it shares the team token, which keeps team and party
        // apart in the tests.
        PartyCliOnPlayerAdd(6, ME, 0);
        PartyCliOnPlayerAdd(6, ALLY, 0);
        PartyCliOnBuildEnd(6);
        PartyCliOnOwnParty(6, 0);
    }
    void TearDown() override {
        // Each removal takes the head off the list, which ends the loop. It runs before the world
        // is uninstalled and the clients are reset.
        while (CharCliChar* object = CharCliCtx().charList.Head())
            charclitest::NotifyChar(object, AGENT_NOTIFY_REMOVED);
        m_world.Uninstall();
        MissionCliResetForTest();
        PartyCliReset();
        CharCliReset();
        // Clears the party services held by the character and mission clients, so that later tests
        // do not inherit them.
        CharCliPartyServicesInstall(nullptr);
        MissionCliPartyServicesInstall(nullptr);
    }
    // The token is stored before the factory runs, so the world can already answer for the agent.
    // The display entry comes last, once the object has been told of its creation.
    CharCliChar* Make(uint32_t agent, uint32_t classId, uint32_t token) {
        m_world.agents[agent].teamToken = token;
        CharCliChar* object = charclitest::FactoryMake(agent, classId);
        charclitest::NotifyChar(object, AGENT_NOTIFY_CREATED);
        CharCliDisplayAdd(agent, token, classId);
        return object;
    }
    // Control is set by player id alone; the client finds the agent through the player record, ME
    // to ME_AGENT.
    void TakeControl() { MissionCliGetContext()->playerId = ME; }
    TestWorld m_world;
};

// Kept outside the test because the receiver is a plain function pointer, and a lambda converts to
// one only without captures.
std::vector<uintptr_t> s_appearanceEvents;

TEST_F(CharCliTargets, TheControlledAgentsAppearanceIsAnnouncedOnceWithItsId) {
    TakeControl();
    s_appearanceEvents.clear();
    CharCliSetBroadcastForTest([](uint32_t msg, const void* param, void*) {
        if (msg == UI_MSG_CHAR_APPEARANCE_REFRESHED)
            s_appearanceEvents.push_back(reinterpret_cast<uintptr_t>(param));
    });
    CharCliAgentRefreshAppearance(ME_AGENT);
    CharCliAgentRefreshAppearance(FOE_AGENT);
    // Agent 0 stands for no agent and must not count as the controlled one.
    CharCliAgentRefreshAppearance(0);
    CharCliSetBroadcastForTest(nullptr);
    EXPECT_EQ(s_appearanceEvents, std::vector<uintptr_t>{ME_AGENT})
        << "the event carries the controlled agent's id, once, and only for it";
}

TEST_F(CharCliTargets, EachTypeAsksTheFactsOfTheAgent) {
    TakeControl();
    // Done before the table so that one dead agent can separate the types: 15 accepts it, while 6
    // and 7 refuse it.
    CharCliObjectOf(STRANGER_AGENT)->m_status = CHAR_STATUS_DEAD;
    const struct {
        uint32_t type;
        uint32_t target;
        bool allowed;
    } cases[] = {
        {0, ME_AGENT, true},
        {0, ALLY_AGENT, false},
        {2, ME_AGENT, false},
        {2, FOE_AGENT, true},
        {3, NPC_AGENT, true},
        {3, FOE_AGENT, false},
        {5, FOE_AGENT, true},
        {5, NPC_AGENT, false},
        {9, FOE_AGENT, true},
        {9, NPC_AGENT, false},
        {12, ALLY_AGENT, true},
        {12, NPC_AGENT, false},
        {13, ME_AGENT, false},
        {14, NPC_AGENT, true},
        {14, FOE_AGENT, false},
        {18, NPC_AGENT, true},
        {18, FOE_AGENT, false},
        {19, FOE_AGENT, true},
        {15, STRANGER_AGENT, true},
        {8, FOE_AGENT, false},
        {10, ALLY_AGENT, false},
        {7, STRANGER_AGENT, false}, // dead, but no pet
        {6, STRANGER_AGENT, false}, // dead but outside the own party
        {1, 99, false},             // no character agent
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharCliCanTarget(c.type, c.target), c.allowed)
            << "type " << c.type << " agent " << c.target;
    CharCliObjectOf(ALLY_AGENT)->m_status = CHAR_STATUS_DEAD;
    EXPECT_TRUE(CharCliCanTarget(6, ALLY_AGENT)) << "a dead member of the own party";
    EXPECT_TRUE(CharCliCanTarget(11, ALLY_AGENT)) << "a player record carries bit 3";
    // Only bit 2 is new compared with the accepted case above, so the refusal comes from that bit.
    CharCliObjectOf(ALLY_AGENT)->m_status = CHAR_STATUS_DEAD | 4;
    EXPECT_FALSE(CharCliCanTarget(11, ALLY_AGENT)) << "status bit 2 rules it out";
    CharCliObjectOf(FOE_AGENT)->m_status = CHAR_STATUS_DEAD;
    EXPECT_TRUE(CharCliCanTarget(11, FOE_AGENT));
    CharCliObjectOf(FOE_AGENT)->m_status = 0;
    EXPECT_FALSE(CharCliCanTarget(11, FOE_AGENT)) << "type 11 answers 0 for the living";
    // Type 7: a dead pet of the controlled agent, not another's.
    CharCliPetAdd(NPC_AGENT, ME_AGENT, u"Rex", 0, 0, 0);
    // The pet record names ME_AGENT as owner; the agent keeps its npc class, so that record and
    // the dead status make the difference.
    CharCliObjectOf(NPC_AGENT)->m_status = CHAR_STATUS_DEAD;
    EXPECT_TRUE(CharCliCanTarget(7, NPC_AGENT)) << "the own dead pet";
    // The stranger has been dead since the start of the test, so the owner is the only reason left
    // for a refusal.
    CharCliPetAdd(STRANGER_AGENT, ALLY_AGENT, u"Fido", 0, 0, 0);
    EXPECT_FALSE(CharCliCanTarget(7, STRANGER_AGENT)) << "another's dead pet";
}

TEST_F(CharCliTargets, PartyMembershipGoesByPlayerIdForPlayers) {
    EXPECT_TRUE(CharCliAgentIsInParty(ALLY_AGENT));
    EXPECT_FALSE(CharCliAgentIsInParty(STRANGER_AGENT));
    EXPECT_FALSE(CharCliAgentIsInParty(NPC_AGENT));
    // Party 0 means the own party here, although it was built as number 6.
    PartyCliAddTeamAgent(0, NPC_AGENT); // the own party's team agents are members too
    EXPECT_TRUE(CharCliAgentIsInParty(NPC_AGENT));
    EXPECT_FALSE(CharCliAgentIsInParty(ALLY)) << "a player id is no agent";
}

TEST_F(CharCliTargets, NothingIsTargetedWithoutAControlledCharacter) {
    EXPECT_FALSE(CharCliCanTarget(1, FOE_AGENT)) << "no controlled agent yet";
    TakeControl();
    EXPECT_TRUE(CharCliCanTarget(1, FOE_AGENT));
    // The mission client still holds the player id; losing the character object is enough to
    // refuse targets.
    charclitest::NotifyChar(CharCliObjectOf(ME_AGENT), AGENT_NOTIFY_REMOVED);
    EXPECT_FALSE(CharCliCanTarget(1, FOE_AGENT)) << "the controlled agent is gone";
}

TEST_F(CharCliTargets, PartiesOfTheTeamListItsAgentsOnAGameMap) {
    // Set after SetUp displayed FOE_AGENT, so that agent is in neither party and the counts below
    // are 1, not 2.
    m_world.teamParties[FOES] = {40, 41};
    CharCliDisplayAdd(30, FOES, CHAR_CLASS_MONSTER_BASE + 1);
    EXPECT_EQ(PartyCliGetTeamAgentCount(40), 1u);
    EXPECT_EQ(PartyCliGetTeamAgentCount(41), 1u);
    EXPECT_NE(PartyCliFindMemberByAgent(41, 30), nullptr);
    CharCliDisplayAdd(30, FOES, CHAR_CLASS_MONSTER_BASE + 1); // has its entry: nothing more
    EXPECT_EQ(PartyCliGetTeamAgentCount(40), 1u);
    // One removal takes the agent out of both parties of its team.
    CharCliAgentRemove(30);
    EXPECT_EQ(PartyCliGetTeamAgentCount(40), 0u);
    EXPECT_EQ(PartyCliGetTeamAgentCount(41), 0u);

    m_world.mapKind = MISSION_MAP_OUTPOST;
    // A fresh agent is used so that an entry left from the first half cannot explain the unchanged
    // count.
    CharCliDisplayAdd(31, FOES, CHAR_CLASS_MONSTER_BASE + 1);
    EXPECT_EQ(PartyCliGetTeamAgentCount(40), 0u) << "an outpost has no team parties";
}

} // namespace
