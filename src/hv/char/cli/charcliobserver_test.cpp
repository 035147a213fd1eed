// The observer ranking over a scripted agent world: teams ordered by how near their
// characters stand to the watched agent or marker, every 5 s while there is one.
#include <gtest/gtest.h>

#include <vector>

#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/char/cli/charclitestworld.h"

namespace charcliobservertest {

using charclitest::TestWorld;

constexpr uint32_t RED = 0x72656421, BLUE = 0x626C7565, GOLD = 0x676F6C64;

std::vector<std::vector<uint32_t>> s_rankings;

void RecordRanking(uint32_t msg, const void* record, void*) {
    if (msg != UI_MSG_CHAR_OBSERVER_RANKING)
        return;
    const auto* ranking = static_cast<const CharCliObserverRankingEvent*>(record);
    s_rankings.emplace_back(ranking->tokens, ranking->tokens + ranking->count);
}

class CharCliObserverRanking : public ::testing::Test {
protected:
    void SetUp() override {
        s_rankings.clear();
        m_world.Install();
    }
    void TearDown() override {
        while (CharCliChar* object = CharCliCtx().charList.Head())
            charclitest::NotifyChar(object, AGENT_NOTIFY_REMOVED);
        CharCliReset();
        m_world.Uninstall();
    }
    // A player's character at x on the team.
    void Player(uint32_t player, uint32_t agent, uint32_t token, float x) {
        CharCliPlayerAdd(player, agent, {}, u"P");
        Character(agent, CHAR_CLASS_PLAYER_BASE + player, token, x);
    }
    void Character(uint32_t agent, uint32_t classId, uint32_t token, float x) {
        m_world.agents[agent].teamToken = token;
        m_world.agents[agent].point = {x, 0, 0, 0};
        charclitest::NotifyChar(charclitest::FactoryMake(agent, classId), AGENT_NOTIFY_CREATED);
    }
    bool Inject(std::initializer_list<uintptr_t> slots) { return m_client.Link().Inject(slots); }
    charclitest::TestCharClient m_client{RecordRanking};
    TestWorld m_world;
};

TEST_F(CharCliObserverRanking, TeamsRankByDistanceToTheWatchedAgent) {
    Player(1, 10, RED, 0);               // watched: 100
    Player(2, 11, BLUE, 1000);           // 1
    Player(3, 12, BLUE, 1500);           // 0.5
    Player(4, 13, GOLD, 1900);           // 0.5
    Player(5, 14, GOLD, 2100);           // 0.25
    CharCliPlayerAdd(6, 0, {}, u"Away"); // no agent: no pair
    CharCliMonsterClassSet(1, {}, u"beast");
    Character(30, CHAR_CLASS_MONSTER_BASE + 1, GOLD, 0); // no ranked flags: not counted

    ASSERT_TRUE(Inject({171, 10, 1}));
    ASSERT_EQ(s_rankings.size(), 1u);
    EXPECT_EQ(s_rankings[0], (std::vector<uint32_t>{RED, BLUE, GOLD}));
    ASSERT_EQ(m_world.Take("focus").size(), 1u);
    EXPECT_EQ(m_world.manualTarget, 10u) << "the select flag makes the agent the target";

    // The user's manual target counts as watched: gold 100.5 now leads red.
    m_world.manualTarget = 14;
    m_world.RunUntil(m_world.now + 4999);
    EXPECT_EQ(s_rankings.size(), 1u) << "ranked before its 5 s were up";
    m_world.RunUntil(m_world.now + 1);
    ASSERT_EQ(s_rankings.size(), 2u);
    EXPECT_EQ(s_rankings[1], (std::vector<uint32_t>{GOLD, RED, BLUE}));

    // The watched agent leaves the world: the ranking stops and is not armed again.
    m_world.agents.erase(10);
    m_world.RunUntil(m_world.now + 5000);
    EXPECT_EQ(s_rankings.size(), 2u);
    EXPECT_TRUE(m_world.queue.empty()) << "the timer stays armed without a focus";
}

TEST_F(CharCliObserverRanking, MarkersMustBeOnTheMapAndNothingWatchedRanksNothing) {
    Player(1, 10, RED, 0);
    Player(2, 11, BLUE, 5000);
    CharCliObserverRank();
    EXPECT_TRUE(s_rankings.empty());
    EXPECT_TRUE(m_world.queue.empty());

    ASSERT_TRUE(Inject({172, 9, 0})); // no marker 9
    EXPECT_TRUE(s_rankings.empty());
    EXPECT_TRUE(m_world.Take("observeMarker").empty());

    // A marker beside blue: blue 1, red 0.25; the selection is cleared.
    CharCliMarkerAdd(9, {5100, 0, 0, 0}, 0, 0, 0, u"");
    ASSERT_TRUE(Inject({172, 9, 0}));
    ASSERT_EQ(s_rankings.size(), 1u);
    EXPECT_EQ(s_rankings[0], (std::vector<uint32_t>{BLUE, RED}));
    EXPECT_EQ(m_world.Take("observeMarker").size(), 1u);
    const std::vector<charclitest::Order> targets = m_world.Take("target");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].agent, 0u);

    // The reset forgets the marker and stops the timer.
    CharCliReset();
    EXPECT_TRUE(m_world.queue.empty());
    CharCliObserverRank();
    EXPECT_EQ(s_rankings.size(), 1u);
}

} // namespace charcliobservertest
