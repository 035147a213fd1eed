/*
 * Checks three independent pieces of mission logic: the content masks, the score table's timers
 * and the team table. The masks are tested with a table of cases, one rule at a time where
 * possible. The timer and team tests each run a sequence of steps on a single table, so their
 * later checks depend on the earlier calls.
 */
#include "hv/mission/msncontent.h"

#include <gtest/gtest.h>

#include "hv/mission/msnscore.h"
#include "hv/mission/msnteam.h"

namespace {

TEST(MissionContent, MasksGrantRowsByGroupRules) {
    const struct {
        const char* what;
        uint32_t set1Low, set1High, set2Low, set2High;
        uint32_t groups[4];
    } cases[] = {
        {"no content at all", 0, 0, 0, 0, {0, 0, 0, 0}},
        {"row 1 by bit 0", 0x1, 0, 0, 0, {0x3, 0x3, 0, 0}},
        {"bit 3 only under group 1's rule", 0x8, 0, 0, 0, {0, 0x3, 0, 0}},
        {"rows 1-3 of group 2", 0x700000, 0, 0, 0, {0, 0, 0xF, 0}},
        {"bits outside the mask grant nothing", 0x800000, 0x800, 0x80000, 0x4, {0, 0, 0, 0}},
        {"row 2 of group 3 from the high word", 0, 0x200, 0, 0, {0, 0, 0, 0x5}},
        {"row 4 of group 1 by bit 0 of set 2's high word", 0, 0, 0, 0x1, {0, 0x11, 0, 0}},
        {"row 4 by set 2's low word", 0, 0, 0x20000, 0, {0x11, 0x11, 0, 0}},
        {"row 5 by set 2's bit 33", 0, 0, 0, 0x2, {0x21, 0x21, 0, 0}},
    };
    for (const auto& c : cases) {
        // No case expects 9, so an output left unwritten fails the comparison.
        uint32_t g[4] = {9, 9, 9, 9};
        // The function takes set 2 before set 1, the reverse of the order in the cases.
        const uint32_t group3 = MissionCliComputeContentMasks(
            c.set2Low, c.set2High, c.set1Low, c.set1High, &g[0], &g[1], &g[2], &g[3]);
        EXPECT_EQ(group3, g[3]) << c.what;
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(g[i], c.groups[i]) << c.what << ", group " << i;
    }
}

TEST(MissionScore, TimersCountDownPauseAndResume) {
    MissionScoreTable table;
    MissionScoreCounter counter = {};
    counter.flags = MISSION_SCORE_FLAG_TIMER;
    counter.limit = 60000;
    table.Set(2, counter, 1000);
    EXPECT_EQ(table.GetTimer(2, 3000), 58000u);
    table.Pause(2, 5000);
    EXPECT_EQ(table.GetTimer(2, 90000), 55000u) << "paused at 5 s";
    table.Resume(2, 100000);
    // The count still runs from the resume at 100000, giving 55000 - 1000 = 54000 one second
    // later.
    table.Resume(2, 200000); // already running: unchanged
    EXPECT_EQ(table.GetTimer(2, 101000), 54000u);
    counter.limit = 0;
    table.Set(2, counter, 0);
    EXPECT_EQ(table.GetTimer(2, 7000), 7000u) << "limit 0 counts up";
    EXPECT_EQ(table.GetTimer(9, 7000), 0u) << "unknown id";
    EXPECT_TRUE(table.Remove(2));
    EXPECT_FALSE(table.Remove(2));
    EXPECT_FALSE(table.Remove(300));
}

TEST(MissionTeam, TokensShareRecordsAndAPartyIdHoldsOne) {
    MissionTeamTable table;
    // Parties 4 and 9 share token 50, so the second argument of Find picks among them, starting
    // from 0.
    table.Add(4, 50);
    table.Add(9, 50);
    table.Add(2, 60);
    EXPECT_EQ(table.Find(50, 0)->partyId, 4u);
    EXPECT_EQ(table.Find(50, 1)->partyId, 9u);
    EXPECT_EQ(table.Find(50, 2), nullptr);
    // Party 4 moves from token 50 to 60: the count stays at 3 and party 9 becomes the first under
    // 50.
    table.Add(4, 60); // replaces party 4's record
    EXPECT_EQ(table.Count(), 3u);
    EXPECT_EQ(table.Find(50, 0)->partyId, 9u);
    EXPECT_EQ(table.GetParty(4)->teamToken, 60u);
    std::vector<uint32_t> tokens;
    table.ListTokens(&tokens);
    // One token is listed for each record, so 60 appears twice.
    EXPECT_EQ(tokens, (std::vector<uint32_t>{50, 60, 60}));
    EXPECT_EQ(table.GetParty(70000), nullptr);
}

} // namespace
