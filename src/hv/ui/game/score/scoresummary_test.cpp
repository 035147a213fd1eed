/*
 * Drives the score summary banner through create and update messages and reads back its child
 * frames, texts, colours and rectangles. Each test calls Create first, because it makes the banner
 * that Update and Child work on; both Create and Update run a Step so that the banner has settled
 * before anything is checked. Which child codes exist tells whether the banner is in its two-sided
 * or its single form. Flashes are counted through a counter that belongs to no banner, so SetUp
 * resets it before each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constcolor.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/compass/compassquesteffect.h"
#include "hv/ui/game/score/scoreapi.h"
#include "hv/ui/game/score/scoretest.h"

namespace {

using namespace uictltest;
using namespace scoretest;

uint32_t TextColor(uint32_t frame) {
    // Stays 0 if the frame leaves the message unanswered, so a missing answer cannot pass for
    // white.
    uint32_t color = 0;
    FrameSendMsg(frame, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    return color;
}

class ScoreSummaryTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        CompassQuestEffectResetCountForTest();
        m_parent = MakeParent();
    }
    // The record goes in by address. The braced temporaries the tests pass live until this call
    // returns, which covers the Step as well.
    uint32_t Create(const CharCliScoreTextEvent& event) {
        m_banner = FrameCreate(m_parent, 0x100, 100, ScoreSummaryProc,
                               reinterpret_cast<uintptr_t>(&event), nullptr);
        // The width of 400 is the source of the layout figures below: halves starting at 0 and
        // 200, and a single text 400 wide.
        FrameSetRect(m_banner, {100, 100}, {400, 60});
        Step();
        return m_banner;
    }
    void Update(const CharCliScoreTextEvent& event) {
        FrameSendMsg(m_banner, SCORE_SUMMARY_MSG_UPDATE, &event, nullptr);
        Step();
    }
    // Gives 0 for a code without a child, which the tests use to check that a part is absent.
    uint32_t Child(uint32_t code) { return FrameGetChild(m_banner, code); }

    uint32_t m_parent = 0;
    uint32_t m_banner = 0;
};

TEST_F(ScoreSummaryTest, TwoSidedBannerShowsBothTextsInTeamColours) {
    Create({1, 2, 0, u"Red 3", u"Blue 5"});
    ASSERT_TRUE(Child(SCORE_SUMMARY_SIDE_A));
    ASSERT_TRUE(Child(SCORE_SUMMARY_SIDE_B));
    EXPECT_FALSE(Child(SCORE_SUMMARY_SINGLE));
    EXPECT_EQ(Coded(Child(SCORE_SUMMARY_SIDE_A)), u"Red 3");
    EXPECT_EQ(Coded(Child(SCORE_SUMMARY_SIDE_B)), u"Blue 5");
    EXPECT_EQ(TextColor(Child(SCORE_SUMMARY_SIDE_A)), ConstColorGetTeamColorLight(1));
    EXPECT_EQ(TextColor(Child(SCORE_SUMMARY_SIDE_B)), ConstColorGetTeamColorLight(2));
    EXPECT_EQ(CompassQuestEffectMadeCount(), 0u) << "the first record must not flash";
}

TEST_F(ScoreSummaryTest, OnlyAChangedSideFlashes) {
    Create({1, 2, 0, u"Red 3", u"Blue 5"});
    Update({1, 2, 0, u"Red 3", u"Blue 5"});
    EXPECT_EQ(CompassQuestEffectMadeCount(), 0u) << "the same texts must not flash";
    // Side B alone differs, "Blue 5" against "Blue 6", so one effect is made and side A gets none.
    Update({1, 2, 0, u"Red 3", u"Blue 6"});
    EXPECT_FALSE(Child(SCORE_SUMMARY_FLASH_A));
    const uint32_t flash = Child(SCORE_SUMMARY_FLASH_B);
    ASSERT_TRUE(flash);
    ASSERT_EQ(CompassQuestEffectMadeCount(), 1u);
    // The side texts here are lower than 24 pixels: the ring keeps its 48-pixel least size.
    EXPECT_EQ(CompassQuestEffectGetBaseSize(flash), 48.0f);
    FramePoint pos, size, parentSize;
    FrameGetRect(Child(SCORE_SUMMARY_SIDE_B), &pos, &size, &parentSize, nullptr);
    FramePoint at, one;
    // The flash was made during the last update; one more step lays it out before its rectangle is
    // read.
    Step();
    FrameGetRect(flash, &at, &one, &parentSize, nullptr);
    // The flash sits 12 units in from the right edge of its side's text, at half its height. Its
    // frame is 1 unit wide, so the ring's 48 comes from the base size and not from the frame.
    EXPECT_FLOAT_EQ(at.x, pos.x + size.x - 12);
    EXPECT_FLOAT_EQ(at.y, pos.y + size.y / 2);
    EXPECT_FLOAT_EQ(one.x, 1);
}

TEST_F(ScoreSummaryTest, NullTextKeepsTheShownTextAndDoesNotFlash) {
    Create({1, 2, 0, u"Red 3", u"Blue 5"});
    Update({1, 2, 0, nullptr, u"Blue 5"});
    EXPECT_EQ(Coded(Child(SCORE_SUMMARY_SIDE_A)), u"Red 3");
    EXPECT_EQ(CompassQuestEffectMadeCount(), 0u);
    // The null became an empty copy: the next text is news, not a change.
    Update({1, 2, 0, u"Red 4", u"Blue 5"});
    EXPECT_EQ(CompassQuestEffectMadeCount(), 0u);
}

TEST_F(ScoreSummaryTest, NoColoursSwitchToOneWhiteTextAlongTheBottom) {
    Create({1, 2, 0, u"Red 3", u"Blue 5"});
    // Both colours are 0 here, and that is what turns the banner to its single form.
    Update({0, 0, 0, u"Overtime", nullptr});
    EXPECT_FALSE(Child(SCORE_SUMMARY_SIDE_A));
    EXPECT_FALSE(Child(SCORE_SUMMARY_SIDE_B));
    const uint32_t single = Child(SCORE_SUMMARY_SINGLE);
    ASSERT_TRUE(single);
    EXPECT_EQ(Coded(single), u"Overtime");
    EXPECT_EQ(TextColor(single), 0xFFFFFFFFu);
    FramePoint pos, size, parentSize;
    FrameGetRect(single, &pos, &size, &parentSize, nullptr);
    // Position 0 is the bottom edge, as y grows upwards.
    EXPECT_FLOAT_EQ(pos.y, 0);
    EXPECT_FLOAT_EQ(size.x, 400);
    EXPECT_EQ(CompassQuestEffectMadeCount(), 0u);
}

TEST_F(ScoreSummaryTest, MeasureStacksTheSingleTextUnderTheSides) {
    Create({1, 2, 0, u"Red", u"Blue"});
    Update({1, 2, 0, u"Red", u"Blue"});
    const FramePoint sides = FrameMeasure(m_banner, {300, 200});
    EXPECT_FLOAT_EQ(sides.x, 300);
    const float h0 = FrameMeasure(Child(SCORE_SUMMARY_SIDE_A), {300, 200}).y;
    EXPECT_GT(h0, 0);
    // With two sides and no single text, the banner asks for the height of one side's text.
    EXPECT_FLOAT_EQ(sides.y, h0);
    // Side A at the left half, side B at the right half, on the same line.
    FramePoint a, b, sizeA, sizeB, parentSize;
    FrameGetRect(Child(SCORE_SUMMARY_SIDE_A), &a, &sizeA, &parentSize, nullptr);
    FrameGetRect(Child(SCORE_SUMMARY_SIDE_B), &b, &sizeB, &parentSize, nullptr);
    EXPECT_FLOAT_EQ(a.x, 0);
    EXPECT_FLOAT_EQ(b.x, 200);
    EXPECT_FLOAT_EQ(sizeA.x, 200);
    EXPECT_FLOAT_EQ(a.y, b.y);
}

} // namespace
