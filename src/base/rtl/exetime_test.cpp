#include "base/rtl/exetime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(ExeTime, OffsetStartsTheClockJustBeforeAWrap) {
    struct Case {
        uint32_t firstTick;
        uint32_t start; // the first clock value
    };
    // Bit 7 of the reading picks the wrap: clear = the unsigned one at 2^32, set = the
    // signed one at 0x80000000.
    const Case cases[] = {
        {0x00000000, 0xFFFF0001}, {0x12345600, 0xFFFF5601}, {0x0000FF7F, 0xFFFFFF80},
        {0x00000080, 0x7FFF0081}, {0xABCD1280, 0x7FFF1281}, {0xFFFFFFFF, 0x80000000},
        {0x7FFF0000, 0xFFFF0001}, {0x80000080, 0x7FFF0081},
    };
    for (const Case& c : cases) {
        uint32_t offset = ExeTimeCalcOffset(c.firstTick);
        EXPECT_EQ(offset & 1, 1u) << "offset must be odd, tick " << std::hex << c.firstTick;
        uint32_t start = c.firstTick + offset;
        EXPECT_EQ(start, c.start) << "first clock value for tick " << std::hex << c.firstTick;
        uint32_t wrap = (c.firstTick & 0x80) ? 0x80000000u : 0u;
        uint32_t toWrap = wrap - start;
        EXPECT_LE(toWrap, 65536u) << "clock must wrap within 65.5 s, tick " << std::hex
                                  << c.firstTick;
    }
}

TEST(ExeTime, MsClockNeverRunsBackwards) {
    uint32_t previous = ExeTimeGetMs();
    for (int i = 0; i < 1000; ++i) {
        uint32_t now = ExeTimeGetMs();
        ASSERT_GE(int32_t(now - previous), 0) << "signed difference of two readings went negative";
        previous = now;
    }
}

TEST(ExeTime, FileTimeCountsFrom1601) {
    // 100 ns units between 1601-01-01 and 1970-01-01, from the calendar.
    const uint64_t unixEpoch = 116'444'736'000'000'000ull;
    uint64_t seconds = uint64_t(std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
    uint64_t expected = unixEpoch + seconds * 10'000'000;
    uint64_t fileTime = ExeTimeGetFileTime();
    // Generous margin: the check is about the epoch and the unit, not about speed.
    const uint64_t hour = 3600ull * 10'000'000;
    EXPECT_LT(fileTime > expected ? fileTime - expected : expected - fileTime, hour);
}

TEST(ExeTime, HiResClockFollowsTheCoarseClockButNeverGoesBack) {
    struct Step {
        uint64_t counter;
        uint32_t ms;
        uint32_t expected;
    };
    struct Scenario {
        const char* name;
        uint64_t frequency;
        uint64_t counter;
        uint32_t ms;
        Step steps[8];
        int stepCount;
    };
    const Scenario scenarios[] = {
        {"agree, drift ahead, coarse goes back",
         1000,
         0,
         5000,
         {
             {500, 5500, 5500},  // in step
             {1200, 6250, 6200}, // fine is trusted within 100 ms; base moves a second
             {1400, 6380, 6400}, // fine ahead by 20
             {1450, 6700, 6700}, // 250 apart: jump forward to the coarse clock
             {1500, 6750, 6750}, // in step from the new base
             {1700, 6400, 6750}, // coarse went back: hold, never backwards
             {1800, 6850, 6850}, // in step again
         },
         7},
        {"limit of agreement is 100 ms",
         1000,
         0,
         0,
         {
             {100, 0, 100},   // exactly 100 apart still agrees
             {302, 100, 100}, // 202 vs 100: resync to coarse, which equals last
             {403, 200, 201}, // fine 101 vs coarse 100 from the new base: agree
             {604, 300, 300}, // fine 302 vs coarse 200: resync, coarse is ahead of last
         },
         4},
        {"ms values wrap at 2^32",
         10'000'000,
         1'000'000'000,
         0xFFFFFF00,
         {
             {1'000'000'000 + 5'120'000, 0x00000100, 0x00000100},
             {1'000'000'000 + 5'130'000, 0x00000101, 0x00000101},
         },
         2},
    };
    for (const Scenario& s : scenarios) {
        ExeHiResClock clock;
        ExeHiResClockStart(&clock, s.frequency, s.counter, s.ms);
        for (int i = 0; i < s.stepCount; ++i) {
            const Step& step = s.steps[i];
            EXPECT_EQ(ExeHiResClockStep(&clock, step.counter, step.ms), step.expected)
                << s.name << ", step " << i;
        }
    }
}

TEST(ExeTime, HiResClockMovesItsBaseOnceASecond) {
    ExeHiResClock clock;
    ExeHiResClockStart(&clock, 1000, 0, 5000);
    EXPECT_EQ(ExeHiResClockStep(&clock, 1000, 6000), 6000u);
    EXPECT_EQ(clock.baseMs, 5000u) << "base must stay until more than a second has passed";
    EXPECT_EQ(ExeHiResClockStep(&clock, 1001, 6001), 6001u);
    EXPECT_EQ(clock.baseMs, 6000u);
    EXPECT_EQ(clock.baseCounter, 1000u);
    EXPECT_EQ(clock.lastMs, 6001u);
}

TEST(ExeTime, HiResClockReadsForward) {
    ExeHiResClock clock;
    ExeHiResClockInit(&clock);
    uint32_t previous = clock.lastMs;
    for (int i = 0; i < 1000; ++i) {
        uint32_t now = ExeHiResClockRead(&clock);
        ASSERT_GE(int32_t(now - previous), 0) << "worker clock went backwards";
        previous = now;
    }
}

TEST(ExeTime, ContextPointerIsPerThread) {
    PropContext* mine = reinterpret_cast<PropContext*>(0x1000);
    EXPECT_EQ(PropContextGet(), nullptr);
    PropContextSet(mine);
    PropContext* seenByOther = mine;
    std::thread other([&] { seenByOther = PropContextGet(); });
    other.join();
    EXPECT_EQ(seenByOther, nullptr) << "another thread must start without a context";
    EXPECT_EQ(PropContextGet(), mine);
    PropContextSet(nullptr);
    EXPECT_EQ(PropContextGet(), nullptr);
}
