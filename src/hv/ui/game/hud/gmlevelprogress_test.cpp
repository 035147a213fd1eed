/*
 * Checks the two geometry functions with plain numbers, then drives a live window through
 * experience broadcasts, preference changes and a click. The live test writes the experience
 * straight into the character client's context, so the window sees a new value only at creation or
 * after a broadcast. Its steps share one window and one preference, so each starts from the button
 * state the previous one left.
 */
#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/hud/gmlevelprogress.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace {

// Index of the stat slot that the window's reads see; the value written there comes back from the
// bar.
constexpr uint32_t PUBLISHED = 1;

// 8% of 300 is 24, which cuts 100 but leaves 10 and 20 alone; a short side of 2 is raised to 4 in
// either direction.
TEST(GmLevelProgress, MeasureKeepsTheBarThin) {
    const struct {
        FramePoint requested, measured;
    } CASES[] = {
        {{300, 100}, {300, 24}}, {{300, 10}, {300, 10}}, {{20, 300}, {20, 300}},
        {{2, 300}, {4, 300}},    {{40, 2}, {40, 4}},
    };
    for (const auto& c : CASES) {
        const FramePoint m = GmLevelProgressMeasure(c.requested);
        EXPECT_NEAR(m.x, c.measured.x, 1e-4) << c.requested.x << " x " << c.requested.y;
        EXPECT_NEAR(m.y, c.measured.y, 1e-4) << c.requested.x << " x " << c.requested.y;
    }
}

// The expected rectangles are corners: 17 + 20 = 37 for the far edge. The vertical case keeps the
// 500-wide size, as the direction comes from the flag alone, and centres at 250 - 60 = 190.
TEST(GmLevelProgress, TheButtonSitsOverOrUnderTheBar) {
    const FramePoint bar = {500, 16}, button = {120, 20};
    const struct {
        bool vertical, lower, right;
        FrameRectF rect;
    } CASES[] = {
        {false, true, false, {0, 17, 500, 37}},   // lower half: just above, full width
        {false, false, false, {0, -21, 500, -1}}, // upper half: just below
        {true, true, false, {190, 17, 310, 37}},  // vertical: centred, its own width
    };
    for (const auto& c : CASES) {
        const FrameRectF r = GmLevelProgressButtonRect(bar, button, c.vertical, c.lower, c.right);
        EXPECT_EQ(r.x1, c.rect.x1);
        EXPECT_EQ(r.y1, c.rect.y1);
        EXPECT_EQ(r.x2, c.rect.x2);
        EXPECT_EQ(r.y2, c.rect.y2);
    }
    // Wider than the bar: the button keeps its width, at the right in the right half.
    const FrameRectF wide = GmLevelProgressButtonRect({100, 16}, button, false, true, true);
    // 100 - 120 = -20: the right edges line up and the excess sticks out on the left.
    EXPECT_EQ(wide.x1, -20);
    EXPECT_EQ(wide.x2, 100);
}

class GmLevelProgressTest : public gmtestkit::GmViewEventContextTest {};

TEST_F(GmLevelProgressTest, TheBarFollowsTheExperienceStepAndTheButtonThePreference) {
    uint32_t start = 0, term = 0;
    // The step around 100000 is looked up, so the test doesn't depend on the table's numbers. It
    // must have an end, since the expected maximum is term - start.
    CharCliExperienceGetSkillRange(100000, &start, &term);
    ASSERT_NE(term, 0xFFFFFFFFu);
    // Set before the window exists, because creation does the first fill.
    CharCliCtx().stat[0][PUBLISHED] = start + 10;
    const uint32_t host = MakeAt(0, 0, 0, 800, 600, 0, 40);
    const uint32_t level = FrameCreate(host, 0, 79, GmLevelProgressProc, 0, nullptr);
    ASSERT_TRUE(level);
    const uint32_t bar = FrameGetChild(level, GM_LEVEL_BAR);
    ASSERT_TRUE(bar);
    EXPECT_EQ(CtlProgressGetMax(bar), term - start);
    EXPECT_EQ(CtlProgressGetValue(bar), 10u);
    EXPECT_FALSE(FrameGetChild(level, GM_LEVEL_BUTTON)) << "no level-up yet";
    // The last step has no end: the bar shows full.
    CharCliExperienceGetSkillRange(0xFFFFFFF0, &start, &term);
    // The full-bar check runs only if the top of the range really belongs to a step without an
    // end.
    if (term == 0xFFFFFFFF) {
        CharCliCtx().stat[0][PUBLISHED] = 0xFFFFFFF0;
        // A null argument is kind 0, a plain gain that refills the bar.
        FrameBroadcastMsg(0x10000066, nullptr, nullptr);
        EXPECT_EQ(CtlProgressGetMax(bar), 1u);
        EXPECT_EQ(CtlProgressGetValue(bar), 1u);
    }
    // A level-up sets the preference, which brings the button; a click clears it.
    FrameBroadcastMsg(0x10000066, reinterpret_cast<void*>(uintptr_t(9)), nullptr);
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_LEVEL_UP_BUTTON));
    const uint32_t button = FrameGetChild(level, GM_LEVEL_BUTTON);
    ASSERT_TRUE(button);
    // Sent as if by the button, so it reaches the level window as a child notification.
    FrameNotify(button, CTL_TEXTBTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_LEVEL_UP_BUTTON));
    EXPECT_FALSE(FrameGetChild(level, GM_LEVEL_BUTTON));
    // Event 0x1000002E with 0 clears it too.
    PrefSetFlag(PREF_FLAG_LEVEL_UP_BUTTON, 1);
    // The preference alone brings the button back, without a level-up event.
    EXPECT_TRUE(FrameGetChild(level, GM_LEVEL_BUTTON));
    const uint32_t clear[1] = {0};
    FrameBroadcastMsg(0x1000002E, clear, nullptr);
    EXPECT_FALSE(FrameGetChild(level, GM_LEVEL_BUTTON));
}

} // namespace
