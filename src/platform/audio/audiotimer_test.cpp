#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

void CountPass(uint32_t, void* user) {
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

} // namespace

TEST(AudioTimer, ManualClockRunsEveryDuePassBeforeAdvanceReturns) {
    struct Case {
        uint32_t start;
        uint32_t period;
        uint32_t steps[3];
        int passes[3];
    };
    const Case cases[] = {
        {1000, 10, {35, 5, 9}, {3, 4, 4}},
        {0xFFFFFFF0u, 10, {40, 0, 10}, {4, 4, 5}}, // across the wrap of the clock
        {0, 1, {3, 1, 0}, {3, 4, 4}},
    };
    for (const Case& c : cases) {
        AudioClockSetManual(true, c.start);
        std::atomic<int> passes{0};
        const uint32_t id = AudioTimerSetEvent(c.period, CountPass, &passes);
        ASSERT_NE(id, 0u);
        uint32_t now = c.start;
        for (int i = 0; i < 3; ++i) {
            AudioClockAdvance(c.steps[i]);
            now += c.steps[i];
            EXPECT_EQ(passes.load(), c.passes[i]) << "start " << c.start << " step " << i;
            EXPECT_EQ(AudioTimeGetTime(), now);
        }
        EXPECT_TRUE(AudioTimerKillEvent(id));
        AudioClockAdvance(100);
        EXPECT_EQ(passes.load(), c.passes[2]) << "a killed timer still ran";
        EXPECT_FALSE(AudioTimerKillEvent(id));
    }
    AudioClockSetManual(false, 0);
}

TEST(AudioTimer, RefusesMissingCallback) {
    EXPECT_EQ(AudioTimerSetEvent(10, nullptr, nullptr), 0u);
}
