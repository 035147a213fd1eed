#include "external/smx/src/smx_timestamp.h"

#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

using namespace Smx;

namespace {

// Runs periods of `period` ms with `busy` ms of work, on the manual clock.
float RunPeriods(TimeStamp& stamp, int periods, uint32_t busy, uint32_t period) {
    for (int i = 0; i < periods; ++i) {
        stamp.stampIn();
        AudioClockAdvance(busy);
        stamp.stampOut(95);
        AudioClockAdvance(period - busy);
    }
    float usage = -1;
    EXPECT_EQ(stamp.getUsage(&usage), ResultOk);
    return usage;
}

} // namespace

TEST(SmxTimeStamp, ConvergesOnTheBusyShare) {
    struct Case {
        uint32_t busy, period;
        float percent;
    };
    const Case cases[] = {{2, 10, 20}, {5, 10, 50}, {0, 10, 0}, {1, 20, 5}};
    for (const Case& c : cases) {
        AudioClockSetManual(true, 1000);
        TimeStamp stamp;
        const float early = RunPeriods(stamp, 1, c.busy, c.period);
        EXPECT_LE(early, c.percent) << "the first value starts low";
        const float settled = RunPeriods(stamp, 400, c.busy, c.period);
        EXPECT_NEAR(settled, c.percent, 0.5) << c.busy << " of " << c.period << " ms";
    }
    AudioClockSetManual(false, 0);
}

TEST(SmxTimeStamp, PausesAreNotWorkAndUnstartedOutsOnlyDecay) {
    AudioClockSetManual(true, 5000);
    TimeStamp stamp;
    for (int i = 0; i < 400; ++i) {
        stamp.stampIn();
        AudioClockAdvance(1);
        stamp.pause(true);
        AudioClockAdvance(3);
        stamp.pause(true); // nested: counted once
        AudioClockAdvance(2);
        stamp.pause(false);
        stamp.pause(false);
        AudioClockAdvance(1);
        stamp.stampOut(95);
        AudioClockAdvance(3);
    }
    float usage = 0;
    stamp.getUsage(&usage);
    EXPECT_NEAR(usage, 20, 0.5) << "2 ms of work in 10, 5 of them paused";
    stamp.stampOut(95);
    float decayed = 0;
    stamp.getUsage(&decayed);
    EXPECT_LT(decayed, usage);
    EXPECT_EQ(stamp.getUsage(nullptr), ResultInvalidParam);
    AudioClockSetManual(false, 0);
}
