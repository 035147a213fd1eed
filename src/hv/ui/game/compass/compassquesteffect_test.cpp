/*
 * Steps the burst's animation state by hand, with no frame or graphics, and checks its fade,
 * growth, turning and end.
 */
#include <gtest/gtest.h>

#include "hv/ui/game/compass/compassquesteffect.h"

namespace {

TEST(CompassQuestEffect, FullGlowBetweenATenthAndNineTenthsThenGone) {
    CompassQuestEffectState state;
    state.baseSize = 65;
    float peak = 0, peakAt = 0;
    bool done = false;
    float time = 0;
    // The cap of 120 steps, 1.2 seconds, makes a burst that never ends fail the check after the
    // loop instead of hanging.
    for (int step = 0; step < 120 && !done; ++step) {
        const CompassQuestEffectLook look = CompassQuestEffectStep(&state, 0.01f);
        time += 0.01f;
        const uint32_t alpha = look.color >> 24;
        EXPECT_EQ(look.color & 0xFFFFFF, 0xFF8019u);
        // The bounds sit half a step inside the plateau, so rounding in the summed time cannot put
        // the steps at 0.1 and 0.9 on the wrong side.
        if (time > 0.105f && time < 0.895f) {
            EXPECT_EQ(alpha, 216u) << "at " << time << " s";
        }
        if (time < 0.095f) {
            EXPECT_LT(alpha, 216u) << "fading in at " << time << " s";
        }
        EXPECT_NEAR(look.scale[1], look.scale[0] * 1.65f, 1e-4) << "the second copy is 1.65x";
        EXPECT_LT(look.angle[0], 0.0001f) << "the first glow turns one way";
        EXPECT_GT(look.angle[1], -0.0001f) << "the second the other";
        if (look.scale[0] > peak) {
            peak = look.scale[0];
            peakAt = time;
        }
        done = look.done;
        if (time < 0.995f) {
            EXPECT_FALSE(done) << "ended early at " << time << " s";
        }
    }
    EXPECT_TRUE(done) << "the burst lasts one second of render time";
    EXPECT_GT(peakAt, 0.45f) << "it grows until the target drops at half a second";
    EXPECT_LT(peakAt, 0.7f);
    EXPECT_GT(peak, 0.5f * 65);
}

TEST(CompassQuestEffect, TimeMovesOnlyWithSteps) {
    CompassQuestEffectState state;
    state.baseSize = 10;
    EXPECT_FALSE(CompassQuestEffectStep(&state, 1.0f).done) << "exactly one second is not over";
    // The state carries over from the line above, so this tiny step takes elapsed just past 1.
    EXPECT_TRUE(CompassQuestEffectStep(&state, 0.001f).done);
}

} // namespace
