#include "base/rtl/rtlmath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The step written out once more in double precision, for the values a float step must hit.
void ReferenceStep(double s, double dt, double* current, double target, double* velocity) {
    const double w = 2.0 / s;
    const double x = w * dt;
    const double k = 1.0 / (1.0 + x + 0.5 * x * x + 0.16666667 * x * x * x);
    const double d = *current - target;
    const double t = (*velocity + w * d) * dt;
    *current = target + (d + t) * k;
    *velocity = (*velocity - w * t) * k;
}

unsigned StepsToClose(float smoothing, float gap) {
    UiSpring1 spring{smoothing, gap, 0.0f, 0.0f};
    unsigned steps = 0;
    while (std::fabs(spring.current) > 0.05f * gap && steps < 100000) {
        UiSpring1Step(&spring, 1.0f / 60.0f);
        ++steps;
    }
    return steps;
}

} // namespace

TEST(UiSpring, StepFollowsTheDampedFormula) {
    UiSpring1 spring{0.25f, 10.0f, 2.0f, 0.0f};
    double current = 10.0;
    double velocity = 0.0;
    for (int i = 0; i < 30; ++i) {
        UiSpring1Step(&spring, 1.0f / 30.0f);
        ReferenceStep(0.25, 1.0 / 30.0, &current, 2.0, &velocity);
        ASSERT_NEAR(spring.current, current, 1e-4) << "step " << i;
        ASSERT_NEAR(spring.velocity, velocity, 1e-3) << "step " << i;
        ASSERT_GE(spring.current, 2.0f) << "a spring from rest never passes its target";
    }
}

TEST(UiSpring, RestZeroFramesAndLongFrames) {
    UiSpring1 still{0.5f, 3.0f, 3.0f, 0.0f};
    UiSpring1Step(&still, 0.1f);
    EXPECT_EQ(still.current, 3.0f);
    EXPECT_EQ(still.velocity, 0.0f);

    UiSpring3 moving{0.5f, {0.1f, 7.3f, -2.9f}, {1.7f, 0.2f, 9.1f}, {0.3f, -1.1f, 2.2f}};
    const UiSpring3 before = moving;
    UiSpring3Step(&moving, 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(moving.current[i], before.current[i]);
        EXPECT_EQ(moving.velocity[i], before.velocity[i]);
    }

    UiSpring1 longFrame{0.2f, 100.0f, 0.0f, 0.0f};
    UiSpring1Step(&longFrame, 5.0f);
    EXPECT_GE(longFrame.current, 0.0f);
    EXPECT_LT(longFrame.current, 1.0f);

    UiSpring1 noSmoothing{0.0f, 4.0f, 9.0f, 1.0f}; // would divide by zero
    UiSpring1Step(&noSmoothing, 0.016f);
    EXPECT_EQ(noSmoothing.current, 9.0f);
    EXPECT_EQ(noSmoothing.velocity, 0.0f);
}

TEST(UiSpring, DoubleSmoothingTakesAboutTwiceAsLong) {
    const unsigned fast = StepsToClose(0.25f, 50.0f);
    const unsigned slow = StepsToClose(0.5f, 50.0f);
    EXPECT_NEAR(double(slow) / double(fast), 2.0, 0.15);
}

TEST(UiSpring, CoordinatesShareOneDecayFactor) {
    UiSpring2 two{0.3f, {5.0f, -4.0f}, {1.0f, 2.0f}, {0.5f, 0.0f}};
    UiSpring1 x{0.3f, 5.0f, 1.0f, 0.5f};
    UiSpring1 y{0.3f, -4.0f, 2.0f, 0.0f};
    for (int i = 0; i < 10; ++i) {
        UiSpring2Step(&two, 0.02f);
        UiSpring1Step(&x, 0.02f);
        UiSpring1Step(&y, 0.02f);
    }
    EXPECT_EQ(two.current[0], x.current);
    EXPECT_EQ(two.current[1], y.current);
    EXPECT_EQ(two.velocity[1], y.velocity);
}
