/*
 * Checks the selection band twice: the phase arithmetic alone, then a live frame that is painted,
 * sent timer messages and destroyed. The phase query links the two, showing how far the frame's
 * own timer handling has moved the band.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/frame/frint.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/controls/uigameservices.h"

namespace uictlanimsel_test {

namespace {

using namespace uictltest;

// The third case passes a full turn, 0.25 + 0.2 x 5 = 1.25, and returns to its start; the last has
// no elapsed time and must stay put.
TEST(UiCtlAnimSelectionStep, ThePhaseWrapsAtOneSoTheBandNeverJumps) {
    const struct {
        float phase, speed, seconds, next;
    } cases[] = {
        {0, 0.5f, 1, 0.5f},
        {0.9f, 0.5f, 0.4f, 0.1f},
        {0.25f, 0.2f, 5, 0.25f},
        {0, 0.5f, 0, 0},
    };
    for (const auto& c : cases) {
        const float next = UiCtlAnimSelectionStep(c.phase, c.speed, c.seconds);
        EXPECT_NEAR(next, c.next, 1e-5f) << c.phase << " + " << c.speed << " x " << c.seconds;
        EXPECT_GE(next, 0.0f);
        EXPECT_LT(next, 1.0f);
    }
}

class UiCtlAnimSelection : public UiControlTest {};

TEST_F(UiCtlAnimSelection, TheBandIsDrawnAndTurnsWithItsTimer) {
    const struct {
        uint32_t style;
        float speed; // turns a second
    } cases[] = {{0, 0.5f}, {UI_ANIM_SELECTION_THIN, 0.2f}};
    for (const auto& c : cases) {
        const uint32_t frame =
            FrameCreate(MakeParent(), c.style, 1, UiCtlAnimSelectionProc, 0, nullptr);
        FrameSetRect(frame, {10, 10}, {80, 60});
        Step();
        EXPECT_EQ(LayerPieces(frame, 1).size(), 1u) << "the band's model on layer 1";
        EXPECT_FLOAT_EQ(UiCtlAnimSelectionGetPhase(frame), 0.0f);
        // One second elapsed, sent by hand, so a single tick moves the phase by exactly the speed.
        const FrameMsgTimer timer = {0, 1.0f};
        IFrameSend(frame, FRAME_MSG_TIMER, &timer, nullptr);
        EXPECT_NEAR(UiCtlAnimSelectionGetPhase(frame), c.speed, 1e-5f) << c.style;
        IFrameSend(frame, FRAME_MSG_TIMER, &timer, nullptr);
        IFrameSend(frame, FRAME_MSG_TIMER, &timer, nullptr);
        // Three ticks in all: 1.5 turns wrap to 0.5 at the normal speed, and 0.6 needs no wrap for
        // the thin band.
        EXPECT_NEAR(UiCtlAnimSelectionGetPhase(frame), std::fmod(3 * c.speed, 1.0f), 1e-5f);
        FrameDestroy(frame);
        EXPECT_FLOAT_EQ(UiCtlAnimSelectionGetPhase(frame), 0.0f) << "gone with its frame";
    }
}

} // namespace

} // namespace uictlanimsel_test
