// The character data: stat rules, the character functions with and without a view, the
// read-outs and the weapon classes.
#include <bit>
#include <vector>

#include "hv/agentview/avcamera.h"
#include "hv/agentview/avtest.h"
#include "hv/char/cli/charcliapi.h"

using avtest::AvTest;
using avtest::Event;
using avtest::Events;

namespace {

constexpr uint32_t DATA_AGENT = 12;

// Collects the words of each logged event with this id, in the order they were logged. It reads
// everything since the log was last cleared, so a test whose setup may broadcast clears Events()
// first.
std::vector<std::vector<uint32_t>> WordRecords(uint32_t id) {
    std::vector<std::vector<uint32_t>> out;
    for (const Event& e : Events())
        if (e.id == id)
            out.push_back(e.words);
    return out;
}

} // namespace

TEST(AvCharData, ClampStepAndClampAdd) {
    // The floor depends on the start value. 0.3 - 0.5 stops at 0, but -0.2 - 0.5 stays at -0.2,
    // because a value already at or below 0 is its own floor. It can still rise: -0.2 + 0.1 gives
    // -0.1.
    struct Case {
        float value, delta, result;
    } steps[] = {{0.5f, 0.2f, 0.7f},  {0.9f, 0.5f, 1.0f},    {0.3f, -0.5f, 0.0f},
                 {0.0f, -0.5f, 0.0f}, {-0.2f, -0.5f, -0.2f}, {-0.2f, 0.1f, -0.1f}};
    for (const Case& c : steps)
        EXPECT_FLOAT_EQ(CharStatClampStep(c.value, c.delta), c.result) << c.value << " " << c.delta;
    IAgentView::CCharStat stat;
    stat.valueA = 0.4f;
    stat.valueB = 0.8f;
    // The step starts from A, the smaller value: 0.4 + 0.8 is capped at 1, so the change returned
    // is 1 - 0.4 = 0.6, not the 0.2 by which B itself moved. Only B is written.
    EXPECT_FLOAT_EQ(CharStatClampAdd(&stat, 0.8f), 0.6f) << "from min(A, B), capped at 1";
    EXPECT_FLOAT_EQ(stat.valueB, 1.0f);
    EXPECT_FLOAT_EQ(stat.valueA, 0.4f);
}

TEST(AvCharData, RescalingKeepsTheAmountAndScalesTheRate) {
    IAgentView::CCharStat stat;
    CharStatRescale(&stat, 100);
    EXPECT_EQ(stat.maximum, 100u) << "an old maximum of 0 only stores";
    EXPECT_FLOAT_EQ(stat.valueA, 1.0f);
    stat.valueA = 0.5f; // 50 of 100
    stat.valueB = 1.0f; // 100 of 100
    stat.rateA = 0.2f;
    // A holds 50 of 100; the growth of 100 makes it 150 of 200. B is already full, so its growth
    // is limited to the 100 left. The rate halves, which keeps the same amount per second.
    CharStatRescale(&stat, 200);
    EXPECT_FLOAT_EQ(stat.valueA, 150.0f / 200) << "the growth is added";
    EXPECT_FLOAT_EQ(stat.valueB, 1.0f) << "but never past the new maximum";
    EXPECT_FLOAT_EQ(stat.rateA, 0.1f);
    // Here the growth is -100 and is not limited: 150 - 100 leaves 50 of 100.
    CharStatRescale(&stat, 100);
    EXPECT_FLOAT_EQ(stat.valueA, 0.5f) << "a shrink takes the lost maximum off the amount";
    CharStatRescale(&stat, 0);
    EXPECT_EQ(stat.maximum, 0u) << "0 resets";
    EXPECT_FLOAT_EQ(stat.valueA, 1.0f);
    EXPECT_FLOAT_EQ(stat.rateA, 0.0f);
}

TEST(AvCharData, WeaponClasses) {
    // A shield (24) forces weapon class 1 but leaves the main hand's sound class, except beside
    // types 22 and 36, which keep their own class. The flag matters only for type 6.
    struct Case {
        uint32_t main, off;
        bool flagged;
        uint8_t weapon, sound;
    } cases[] = {{2, 46, false, 2, 2},  {5, 46, false, 4, 1},   {6, 46, false, 6, 0},
                 {6, 46, true, 3, 0},   {15, 46, false, 3, 3},  {22, 46, false, 7, 0},
                 {27, 46, false, 2, 7}, {42, 46, false, 5, 0},  {36, 46, false, 11, 6},
                 {46, 46, false, 0, 0}, {99, 46, false, 0, 0},  {2, 24, false, 1, 2},
                 {22, 24, false, 7, 0}, {36, 24, false, 11, 6}, {46, 24, false, 1, 0}};
    for (const Case& c : cases) {
        // No expected class is 99, so an output left unwritten would fail, even for types missing
        // from the table.
        uint8_t weapon = 99, sound = 99;
        CharWeaponClass(c.main, c.off, c.flagged, &weapon, &sound);
        EXPECT_EQ(weapon, c.weapon) << c.main << " " << c.off;
        EXPECT_EQ(sound, c.sound) << c.main << " " << c.off;
    }
}

// Without a view the functions write the kept record; a view made afterwards starts from it.
TEST_F(AvTest, KeptDataFeedALaterView) {
    AvCharEvent36(DATA_AGENT, 20);
    AvCharEffectDouble(DATA_AGENT, 3, 5);
    // With no view the maximum is stored without rescaling. Value B stays at its initial 1.0, so
    // the fill read later is value A's 0.5.
    AvCharEvent41(DATA_AGENT, AV_CHAR_STAT_HEALTH, 480);
    AvCharEffectTriple(DATA_AGENT, AV_CHAR_STAT_HEALTH, 0.5f, 0.1f);
    EXPECT_EQ(WordRecords(AV_MSG_LEVEL_CHANGED),
              (std::vector<std::vector<uint32_t>>{{DATA_AGENT, 20}}));
    EXPECT_EQ(WordRecords(AV_MSG_PROFESSIONS_CHANGED),
              (std::vector<std::vector<uint32_t>>{{DATA_AGENT, 3, 5}}));
    EXPECT_EQ(ManagerFindChar(DATA_AGENT), nullptr);
    AvMapContextSetForTest(1, nullptr); // a game map, where no party makes it an ally
    IAgentView::CCharView* view = AddChar(DATA_AGENT, 0, 0);
    EXPECT_EQ(AvCharGetLevel(DATA_AGENT), 20u);
    uint32_t primary = 0, secondary = 0;
    AvGetProfessions(DATA_AGENT, &primary, &secondary);
    EXPECT_EQ(primary, 3u);
    EXPECT_EQ(secondary, 5u);
    AvCharStat stat;
    AvCharGetHealth(DATA_AGENT, &stat);
    EXPECT_EQ(stat.count, 480u);
    EXPECT_FLOAT_EQ(stat.fill, 0.5f);
    // Two seconds at 0.1 per second take value A from 0.5 to 0.7; value B has no rate and stays at
    // 1.0.
    ManagerUpdate(2.0f);
    AvCharGetHealth(DATA_AGENT, &stat);
    EXPECT_FLOAT_EQ(stat.fill, 0.7f) << "value A rose by its rate";
    EXPECT_FLOAT_EQ(AvCharFindData(DATA_AGENT)->m_stats[1].valueA, 0.7f) << "so did the kept one";
    ManagerRemoveAgent(view);
    EXPECT_EQ(AvCharGetLevel(DATA_AGENT), 255u) << "a non-ally's kept data go with its view";
    AvMapContextShutdown();
}

TEST_F(AvTest, StatusChangesEmptyTheStatsOfANewDeathAndAreAnnounced) {
    IAgentView::CCharView* view = AddChar(DATA_AGENT, 0, 0);
    // A rate other than 0 is needed here, or the check that death empties it would prove nothing.
    AvCharEvent32a(DATA_AGENT, AV_CHAR_STAT_ENERGY, 0.25f);
    Events().clear();
    AvCharStatA(DATA_AGENT, CHAR_STATUS_DEAD | 0x1);
    EXPECT_TRUE(view->m_stateFlags & CHAR_FLAG_DEAD);
    EXPECT_TRUE(view->m_flags & AV_FLAG_ALIGNED) << "the dead lie";
    EXPECT_EQ(view->m_dataVisible.m_stats[AV_CHAR_STAT_ENERGY].rateB, 0.0f);
    EXPECT_EQ(AvCharFindData(DATA_AGENT)->m_stats[AV_CHAR_STAT_HEALTH].valueB, 0.0f);
    // Bit 0x1 is not announced.
    EXPECT_EQ(
        WordRecords(AV_MSG_STATUS_CHANGED),
        (std::vector<std::vector<uint32_t>>{{DATA_AGENT, CHAR_STATUS_DEAD, CHAR_STATUS_DEAD}}));
    Events().clear();
    // Only the dead bit differs among the announced ones, hence one record. StoreStatus empties
    // stats on entering death and does not refill them on leaving it.
    AvCharStatB(DATA_AGENT, 0x1);
    EXPECT_FALSE(view->m_stateFlags & CHAR_FLAG_DEAD);
    EXPECT_EQ(WordRecords(AV_MSG_STATUS_CHANGED).size(), 1u);
    Events().clear();
    // The change is 0x4, which is outside AV_CHAR_STATUS_BROADCAST.
    AvCharStatB(DATA_AGENT, 0x1 | 0x4);
    EXPECT_TRUE(WordRecords(AV_MSG_STATUS_CHANGED).empty()) << "no announced bit changed";
}

// The server's values: another stat than energy, a stat past health and an attack timing of
// 0 are ignored and logged; an agent id past the engine's limit keeps nothing.
TEST_F(AvTest, BadServerValuesAreIgnored) {
    IAgentView::CCharView* view = AddChar(DATA_AGENT, 0, 0);
    AvCharSetStat(DATA_AGENT, AV_CHAR_STAT_HEALTH, -0.5f);
    EXPECT_EQ(view->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueB, 1.0f);
    // Energy starts full, so 1.0 - 0.5 leaves 0.5. The visible copy is moved by the change the
    // kept record actually took.
    AvCharSetStat(DATA_AGENT, AV_CHAR_STAT_ENERGY, -0.5f);
    EXPECT_FLOAT_EQ(view->m_dataVisible.m_stats[AV_CHAR_STAT_ENERGY].valueB, 0.5f);
    AvCharEvent32b(DATA_AGENT, 7, 0.5f);
    AvCharSetModifier(DATA_AGENT, 1500, 3);
    // Each argument is judged by itself: the 0 keeps the interval of 1500 while the modifier still
    // becomes 4.
    AvCharSetModifier(DATA_AGENT, 0, 4);
    EXPECT_EQ(view->m_attackInterval, 1500u) << "0 keeps the previous base";
    EXPECT_EQ(view->m_attackModifier, 4u);
    AvCharSetModifier(DATA_AGENT, 0, 0);
    EXPECT_EQ(view->m_attackModifier, 4u);
    EXPECT_EQ(TakeLog().size(), 3u) << "energy, stat 7, and the timing once for the agent";
    // The limit itself is the first id refused. AvCharFindData only looks, so the check below
    // cannot create the record it tests for.
    AvCharEvent36(AGENT_ID_LIMIT, 5);
    EXPECT_EQ(AvCharFindData(AGENT_ID_LIMIT), nullptr);
    EXPECT_EQ(TakeLog().size(), 1u);
}
