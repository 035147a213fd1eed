#include "base/rtl/rtltime.h"

#include "base/rtl/prop.h"

#include <gtest/gtest.h>

namespace {

const uint64_t DAY = 86'400ull * TIME_FILETIME_PER_SECOND;

// A context of its own, current on this thread, with simulated time switched on.
class TimeSim : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeSimEnable();
    }
    void TearDown() override {
        TimeSimDisable();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

} // namespace

TEST(Time, EpochConversions) {
    struct Case {
        uint64_t fileTime;
        uint32_t seconds;
    };
    const Case cases[] = {
        {TIME_EPOCH_FILETIME, 0},
        {TIME_EPOCH_FILETIME + DAY, 86'400},
        {TIME_EPOCH_FILETIME + DAY + 9'999'999, 86'400}, // whole seconds only
        {TIME_EPOCH_FILETIME - 1, 0},                    // before the epoch: not a huge count
        {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeFileTimeToSeconds(c.fileTime), c.seconds) << "file time " << c.fileTime;

    EXPECT_EQ(TIME_EPOCH_FILETIME, 0x01C07385C89DC000ull);
    EXPECT_EQ(TimeSecondsToFileTime(0), TIME_EPOCH_FILETIME);
    EXPECT_EQ(TimeSecondsToFileTime(86'400), TIME_EPOCH_FILETIME + DAY);
    EXPECT_EQ(TimeSecondsToFileTime(0xFFFFFFFF),
              TIME_EPOCH_FILETIME + 0xFFFFFFFFull * TIME_FILETIME_PER_SECOND)
        << "the product must be 64-bit";
}

TEST(Time, SplitUnitsPicksTheLargestThatFits) {
    struct Case {
        uint32_t seconds;
        uint32_t unit;
        uint32_t count;
    };
    const Case cases[] = {
        {0, TIME_UNIT_SECOND, 0},        {59, TIME_UNIT_SECOND, 59},
        {60, TIME_UNIT_MINUTE, 1},       {3'599, TIME_UNIT_MINUTE, 59},
        {3'600, TIME_UNIT_HOUR, 1},      {86'399, TIME_UNIT_HOUR, 23},
        {86'400, TIME_UNIT_DAY, 1},      {604'799, TIME_UNIT_DAY, 6},
        {604'800, TIME_UNIT_WEEK, 1},    {2'629'743, TIME_UNIT_WEEK, 4},
        {2'629'744, TIME_UNIT_MONTH, 1}, {31'556'925, TIME_UNIT_MONTH, 11},
        {31'556'926, TIME_UNIT_YEAR, 1}, {0xFFFFFFFF, TIME_UNIT_YEAR, 136},
    };
    for (const Case& c : cases) {
        TimeUnits units = {99, 99};
        TimeSplitUnits(c.seconds, &units);
        EXPECT_EQ(units.unit, c.unit) << c.seconds << " s";
        EXPECT_EQ(units.count, c.count) << c.seconds << " s";
    }
}

TEST_F(TimeSim, ClocksReadTheContextClock) {
    const uint64_t start = TIME_EPOCH_FILETIME + DAY;
    TimeSimStart(start, 1000);
    EXPECT_EQ(TimeGetFileTime(), start);
    EXPECT_EQ(TimeGetMs(), 1000u);
    EXPECT_EQ(TimeGetSeconds(), 86'400u);
    EXPECT_EQ(TimeGetMinutes(), 1'440u);

    EXPECT_EQ(TimeSimAdvance(59'000), 60'000u);
    EXPECT_EQ(TimeGetMs(), 60'000u);
    EXPECT_EQ(TimeGetFileTime(), start + 59'000 * TIME_FILETIME_PER_MS);
    EXPECT_EQ(TimeGetMinutes(), 1'440u) << "59 s more is still the same minute";
    TimeSimAdvance(1'000);
    EXPECT_EQ(TimeGetMinutes(), 1'441u);

    // The ms counter wraps like the platform clock.
    PropContext* other = PropContextCreate(0);
    PropContextSet(other);
    TimeSimStart(start, 0xFFFFFFF0);
    EXPECT_EQ(TimeSimAdvance(0x20), 0x10u);
    PropContextSet(m_context);
    EXPECT_EQ(TimeGetMs(), 61'000u) << "each context keeps its own clock";
    PropContextDestroy(other);

    TimeSimDisable();
    EXPECT_GT(TimeGetFileTime(), start + 365 * DAY) << "disabled: the system clock again";
    TimeSimEnable();
    EXPECT_EQ(TimeGetFileTime(), start + 60'000 * TIME_FILETIME_PER_MS);
}

TEST_F(TimeSim, ThreadsWithoutAClockRecordUseThePlatformClock) {
    PropContext* bare = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(bare);
    EXPECT_GT(TimeGetFileTime(), TIME_EPOCH_FILETIME + 365 * DAY);
    PropContextSet(nullptr);
    EXPECT_GT(TimeGetFileTime(), TIME_EPOCH_FILETIME + 365 * DAY) << "default context";
    PropContextDestroy(bare);
}

TEST(TimeDeathTest, SimulatedClockMisuseAsserts) {
    struct Case {
        const char* text;
        void (*body)();
    };
    // The patterns keep "realTime" and "context->realTime" apart from "!context->realTime".
    const Case cases[] = {
        {"[^!]context->realTime",
         [] {
             TimeSimEnable();
             PropContextSet(PropContextCreate(0));
             TimeGetMs();
         }},
        {"[^>]realTime",
         [] {
             PropContextSet(PropContextCreate(0));
             TimeSimStart(0, 0);
         }},
        {"!context->realTime",
         [] {
             PropContextSet(PropContextCreate(0));
             TimeSimStart(TIME_EPOCH_FILETIME, 0);
             TimeSimStart(TIME_EPOCH_FILETIME, 0);
         }},
        {"[^!]context->realTime",
         [] {
             PropContextSet(PropContextCreate(0));
             TimeSimAdvance(1);
         }},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.body(), ::testing::ExitedWithCode(1), c.text) << c.text;
}
