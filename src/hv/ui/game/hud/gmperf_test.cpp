/*
 * Checks that the performance display exists only when the perf flag is set on entering a map, and
 * that its timer and graph last until the last display is gone.
 */
#include <gtest/gtest.h>

#include "hv/param/param.h"
#include "hv/ui/game/hud/gmperf.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace {

constexpr uint32_t PERF_CODE = 7;

class GmPerfTest : public gmtestkit::GmViewEventContextTest {
protected:
    void TearDown() override {
        // The flag is a parameter outside the fixture, so it is cleared here to keep it from the
        // next test's Enter.
        ParamSetFlag(PARAM_FLAG_PERF, 0);
        GmViewEventContextTest::TearDown();
    }
};

TEST_F(GmPerfTest, WithoutThePerfFlagThereIsNoDisplayAndNoTimer) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, 0}));
    EXPECT_FALSE(Child(PERF_CODE));
    EXPECT_FALSE(GmPerfTimerRunning());
    EXPECT_FALSE(GmPerfGetSoundGraph());
}

TEST_F(GmPerfTest, TheLineRefreshesAndTheGraphLivesWithTheDisplay) {
    // Set before Enter, which decides whether the display is made.
    ParamSetFlag(PARAM_FLAG_PERF, 1);
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, 0}));
    const uint32_t perf = Child(PERF_CODE);
    ASSERT_TRUE(perf);
    EXPECT_TRUE(FrameIsNamed(perf, u"Perf"));
    EXPECT_TRUE(GmPerfTimerRunning());
    EXPECT_TRUE(GmPerfGetSoundGraph());
    EXPECT_TRUE(GmPerfGetDecodedText(perf).empty()) << "no line before the first refresh";
    GmPerfRefresh();
    // The refresh only requests decoding; the line appears once the test kit answers.
    frtest::AnswerDecodes();
    const std::u16string line = GmPerfGetDecodedText(perf);
    EXPECT_FALSE(line.empty());
    // A second display shares the graph and the timer; the last one gone ends both.
    const uint32_t second = FrameCreate(m_view, 0, 200, GmPerfProc, 0, nullptr);
    const HandleRec* graph = GmPerfGetSoundGraph();
    FrameDestroy(perf);
    EXPECT_EQ(GmPerfGetSoundGraph(), graph);
    EXPECT_TRUE(GmPerfTimerRunning());
    FrameDestroy(second);
    EXPECT_FALSE(GmPerfTimerRunning());
    EXPECT_FALSE(GmPerfGetSoundGraph());
}

} // namespace
