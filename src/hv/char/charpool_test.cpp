// Character pools: movement over time with its bounds, the wrapping clock, changes of value,
// maximum and rate, and server values the pool must survive.
#include <gtest/gtest.h>

#include <limits>

#include "hv/char/charpool.h"

namespace {

// Sets all four fields, so no case depends on the defaults. With the usual stamp of 1000, the time
// elapsed in a case is its now minus 1000.
CharPool Pool(float value, float maximum, float rate, uint32_t time = 1000) {
    CharPool pool = CharPoolInit();
    pool.value = value;
    pool.maximum = maximum;
    pool.rate = rate;
    pool.time = time;
    return pool;
}

// With a rate of 0 the value stays at 1 whatever time is asked, so the stamp of 0 has no effect on
// it.
TEST(CharPool, NewPoolIsFullAndStill) {
    const CharPool pool = CharPoolInit();
    EXPECT_EQ(pool.value, 1.0f);
    EXPECT_EQ(pool.maximum, 1.0f);
    EXPECT_EQ(pool.rate, 0.0f);
    EXPECT_EQ(pool.time, 0u);
}

TEST(CharPool, MovesWithTheRateWithinItsBounds) {
    const struct {
        float value, rate;
        uint32_t from, to;
        float expected;
    } cases[] = {
        {50, 10, 1000, 4000, 80},               // 3 s at 10/s
        {50, 10, 1000, 11000, 100},             // capped at the maximum
        {10, -5, 1000, 5000, 0},                // decay stops at 0
        {-2, -5, 1000, 2000, -2},               // already below 0: stays
        {0, -5, 1000, 2000, 0},                 // at 0: stays
        {0, 1000, 0xFFFFFF00, 0x00000100, 100}, // wrap: 512 ms at 1000/s, capped
        {0, 100, 0xFFFFFF00, 0x00000100, 51.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        CharPool pool = Pool(c.value, 100, c.rate, c.from);
        // The read comes before the advance on the same pool, so both are held to one expected
        // value and the checks between them can show that the read left the pool alone.
        EXPECT_FLOAT_EQ(CharPoolGetValue(pool, c.to), c.expected);
        EXPECT_EQ(pool.value, c.value) << "reading stores nothing";
        EXPECT_EQ(pool.time, c.from);
        EXPECT_FLOAT_EQ(CharPoolAdvance(&pool, c.to), c.expected);
        EXPECT_FLOAT_EQ(pool.value, c.expected);
        EXPECT_EQ(pool.time, c.to);
    }
}

// The base sets the lower bound as well as the start of the sum: from -5, a loss of 10 stays at
// -5, while a gain of 3 reaches -2 without being lifted to 0.
TEST(CharPool, AddBoundsTheSumByTheBase) {
    const struct {
        float base, delta;
        bool clampLow;
        float expected;
    } cases[] = {
        {40, 30, true, 70},    {90, 30, true, 100}, {20, -30, true, 0},
        {20, -30, false, -10}, {-5, -10, true, -5}, {-5, 3, true, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The pool's own 60 must play no part, nor its rate: the sum starts from the base that is
        // passed in, and the call only replaces value and stamp.
        CharPool pool = Pool(60, 100, 2);
        EXPECT_FLOAT_EQ(CharPoolAdd(&pool, 5000, c.base, c.delta, c.clampLow), c.expected);
        EXPECT_FLOAT_EQ(pool.value, c.expected);
        EXPECT_EQ(pool.time, 5000u);
    }
}

TEST(CharPool, SetValueAndFractionStampAndCap) {
    CharPool pool = Pool(10, 200, 5);
    CharPoolSetValue(&pool, 3000, 500);
    EXPECT_EQ(pool.value, 200.0f);
    EXPECT_EQ(pool.time, 3000u);
    // Setting a value caps it at the top only, so a negative one is stored as it is.
    CharPoolSetValue(&pool, 3100, -4);
    EXPECT_EQ(pool.value, -4.0f);

    const struct {
        float fraction, expected;
    } cases[] = {
        {0.25f, 50},
        {1.0f, 200},
        {0.0f, 0},
        {1.5f, 200}, // from the server: never past the maximum
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    // The pool is shared by the cases; each call overwrites value and stamp, so their order does
    // not matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        CharPoolSetFraction(&pool, 4000, c.fraction);
        EXPECT_EQ(pool.value, c.expected);
        EXPECT_EQ(pool.time, 4000u);
    }
}

TEST(CharPool, SetMaximumMovesTheValueWithIt) {
    const struct {
        float value;
        uint32_t range;
        bool adjust, changed;
        float value2, maximum2;
    } cases[] = {
        {80, 150, true, true, 130, 150},
        {120, 150, true, true, 150, 150}, // above the old maximum: capped first, then grown
        {80, 60, true, true, 40, 60},
        {10, 60, true, true, -30, 60}, // shrinking takes off the whole loss
        {80, 150, false, true, 80, 150},
        {80, 60, false, true, 80, 60}, // capped by the next read
        {80, 100, true, false, 80, 100},
        {80, 0, true, false, 80, 100}, // a range of 0 from the server is refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.range << " " << c.adjust);
        // A rate of 0 leaves only the bounds and the adjustment to change the value. For 10 with a
        // range of 60 the maximum loses 40, hence -30.
        CharPool pool = Pool(c.value, 100, 0);
        EXPECT_EQ(CharPoolSetMaximum(&pool, 2000, c.range, c.adjust), c.changed);
        EXPECT_FLOAT_EQ(pool.value, c.value2);
        EXPECT_EQ(pool.maximum, c.maximum2);
        // An equal or refused range returns before the advance, which is why the old stamp
        // survives.
        EXPECT_EQ(pool.time, c.changed ? 2000u : 1000u);
    }
    // Without the adjustment the stored 80 stays above the new maximum; the read caps it at 60
    // even with no time elapsed.
    CharPool pool = Pool(80, 100, 0);
    CharPoolSetMaximum(&pool, 2000, 60, false);
    EXPECT_EQ(CharPoolGetValue(pool, 2000), 60.0f);
}

TEST(CharPool, SetMaximumAdvancesBeforeAdjusting) {
    CharPool pool = Pool(50, 100, 10);
    EXPECT_TRUE(CharPoolSetMaximum(&pool, 3000, 200, true)); // 70 at 2 s, then +100
    EXPECT_FLOAT_EQ(pool.value, 170);
    EXPECT_EQ(pool.time, 3000u);
}

TEST(CharPool, SetRateAdvancesOnlyOnAChange) {
    CharPool pool = Pool(50, 100, 10);
    // The pending gain of 20 is not lost here: the stamp stays at 1000, so the next advance still
    // counts those two seconds.
    EXPECT_FALSE(CharPoolSetRate(&pool, 3000, 10));
    EXPECT_EQ(pool.value, 50.0f);
    EXPECT_EQ(pool.time, 1000u);
    // The elapsed two seconds are settled at the old rate, 50 + 10 * 2 = 70; using the new rate
    // for them would give 48.
    EXPECT_TRUE(CharPoolSetRate(&pool, 3000, -1));
    EXPECT_FLOAT_EQ(pool.value, 70);
    EXPECT_EQ(pool.time, 3000u);
    EXPECT_FLOAT_EQ(CharPoolGetValue(pool, 13000), 60);
}

} // namespace

// The first two cases hold the same pair in both orders. 0x10 minus 0xFFFFFFF0 is 32 as a signed
// difference, so the large number is the earlier time; a plain comparison would pick 0x10.
TEST(CharTimer, EarliestPicksInWrapAroundOrder) {
    const struct {
        uint32_t mask;
        uint32_t times[3];
        uint32_t pick;
    } cases[] = {
        {0x3, {0xFFFFFFF0, 0x00000010, 0}, 0xFFFFFFF0}, // the counter wraps between them
        {0x3, {0x00000010, 0xFFFFFFF0, 0}, 0xFFFFFFF0},
        {0x6, {5, 300, 200}, 200}, // only the selected times count
        {0x1, {42, 1, 1}, 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharTimerPickEarliest(c.mask, 3, c.times), c.pick) << "mask " << c.mask;
}
