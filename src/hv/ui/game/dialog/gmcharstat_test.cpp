// The character statistic control: labels and tooltips by statistic, the value following the
// character client, and the progress tooltip naming what is left to the goal.
#include "hv/ui/game/dialog/gmcharstat.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/controls/uictltest.h"

namespace gmcharstattest {

// The statistics live in the character client and outlast a test, so the fixture zeroes them
// before and after each one.
class GmCharStat : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        SetStats(0, 0);
    }
    void TearDown() override {
        SetStats(0, 0);
        UiControlTest::TearDown();
    }
    // Replaces the whole set: 13 is the progress and 14 its goal, and the other statistics become
    // 0.
    static void SetStats(uint32_t progress, uint32_t goal) {
        uint32_t values[CHAR_STATS] = {};
        values[13] = progress;
        values[14] = goal;
        CharCliStatsSetAll(values);
    }
};

TEST_F(GmCharStat, LabelsAndTipsByStatistic) {
    EXPECT_EQ(GmCharStatGetLabel(9), 768u);
    EXPECT_EQ(GmCharStatGetLabel(13), 772u);
    EXPECT_EQ(GmCharStatGetLabel(2), 3u) << "a statistic without a name";
    // The text comes back in a scratch buffer, so both sides are copied into strings before they
    // are compared.
    EXPECT_EQ(std::u16string(GmCharStatGetTipText(9)), std::u16string(TextEncode(769)));
    SetStats(1200, 2000);
    const std::u16string want =
        TextEncodeParams(773, TEXT_PARAM_NUM1, 800, TEXT_PARAM_NUM1 + 1, 2000, 0);
    EXPECT_EQ(std::u16string(GmCharStatGetTipText(13)), want)
        << "the progress tip lost its numbers";
    // 500 past the goal: an unsigned 2000 - 2500 would wrap to a huge count, so 0 is expected.
    SetStats(2500, 2000);
    const std::u16string past =
        TextEncodeParams(773, TEXT_PARAM_NUM1, 0, TEXT_PARAM_NUM1 + 1, 2000, 0);
    EXPECT_EQ(std::u16string(GmCharStatGetTipText(13)), past) << "a count past the goal wrapped";
}

TEST_F(GmCharStat, TheControlShowsItsStatistic) {
    const uint32_t parent = MakeParent();
    // The create parameter is the statistic's number itself, here the progress.
    const uint32_t stat = FrameCreate(parent, 0, 1, GmCharStatProc, 13, nullptr);
    ASSERT_TRUE(stat);
    EXPECT_NE(FrameGetChild(stat, 0), 0u) << "no statistic line";
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(stat, 0)));
    // CHAR_STATS is one past the last statistic and must stop the creation.
    EXPECT_DEATH(FrameCreate(parent, 0, 2, GmCharStatProc, CHAR_STATS, nullptr),
                 "m_charStat < CHAR_STATS");
}

} // namespace gmcharstattest
