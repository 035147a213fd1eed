// The recharge clock's fan on a square: whole at the start, four triangles just past 45
// degrees starting on the right edge, a sliver at the end, and the last fan kept after it.
#include "hv/ui/game/controls/gmclock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gmclocktest {

constexpr GmClockRect SQUARE = {0, 0, 64, 64};

// Twice the area of a triangle of the fan.
float Area2(const std::vector<GmClockVertex>& v, size_t first) {
    const GmClockVertex &a = v[first], &b = v[first + 1], &c = v[first + 2];
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

float FanArea(const std::vector<GmClockVertex>& v) {
    float sum = 0;
    for (size_t i = 0; i < v.size(); i += 3)
        sum += Area2(v, i) / 2;
    return sum;
}

TEST(GmClock, AtTheStartTheFanCoversTheWholeRectangle) {
    GmClock clock(10);
    clock.SetRect(SQUARE);
    ASSERT_EQ(clock.Vertices().size(), 15u) << "not five triangles";
    EXPECT_NEAR(FanArea(clock.Vertices()), 64 * 64, 0.5f);
    // It starts and ends at the middle of the top edge.
    EXPECT_FLOAT_EQ(clock.Vertices()[1].x, 32);
    EXPECT_FLOAT_EQ(clock.Vertices()[1].y, 64);
    EXPECT_FLOAT_EQ(clock.Vertices()[14].x, 32);
    EXPECT_FLOAT_EQ(clock.Vertices()[14].y, 64);
    for (const GmClockVertex& v : clock.Vertices()) {
        EXPECT_EQ(v.color, 0xFFFFFFFFu);
        EXPECT_EQ(v.u, 0.5f);
        EXPECT_EQ(v.z, 0.0f);
    }
}

TEST(GmClock, JustPastAnEighthTheFanStartsOnTheRightEdge) {
    GmClock clock(8);
    clock.SetRect(SQUARE);
    clock.Set(1.01f, 8); // just past 45 degrees
    ASSERT_EQ(clock.Vertices().size(), 12u) << "not four triangles";
    const GmClockVertex& start = clock.Vertices()[1];
    EXPECT_FLOAT_EQ(start.x, 64);
    EXPECT_GT(start.y, 60) << "the fan does not start next to the top-right corner";
    EXPECT_LT(start.y, 64);
    // The square less the top-right eighth and the sliver of the right edge above the start.
    EXPECT_NEAR(FanArea(clock.Vertices()), 64 * 64 - 32 * 32 / 2 - 32 * (64 - start.y) / 2, 0.5f);
}

TEST(GmClock, AtTheEndASliverThenTheLastFanStays) {
    GmClock clock(4);
    clock.SetRect(SQUARE);
    clock.Set(3.999f, 4);
    ASSERT_EQ(clock.Vertices().size(), 3u);
    EXPECT_LT(FanArea(clock.Vertices()), 8) << "more than a sliver is left";
    EXPECT_LT(clock.Vertices()[1].x, 32) << "the sliver is not left of the top middle";
    const std::vector<GmClockVertex> last = clock.Vertices();
    EXPECT_FALSE(clock.Advance(1)) << "time is left after the end";
    EXPECT_EQ(clock.Elapsed(), 4.0f);
    EXPECT_EQ(clock.Vertices().size(), last.size()) << "the last fan was not kept";
    EXPECT_DEATH(clock.Set(5, 4), "elapsedSeconds <= seconds");
}

TEST(GmClock, AdvanceRunsUntilTheDuration) {
    GmClock clock(1);
    clock.SetRect(SQUARE);
    EXPECT_TRUE(clock.Advance(0.5f));
    EXPECT_NEAR(FanArea(clock.Vertices()), 64 * 64 / 2, 0.5f);
    EXPECT_FALSE(clock.Advance(0.75f));
}

} // namespace gmclocktest
