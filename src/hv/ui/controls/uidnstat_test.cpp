/*
 * Drives the status icon through a fake source whose byte total, pending flag, latencies and
 * server answer the tests set by hand. Each test creates a frame, changes the fake and advances
 * time with Step, then looks at the painted layer, the download child or the tooltip text. The
 * fake also counts tracking starts and stops, which shows that the shared tracking state is
 * switched once per download. The order of fake changes and steps matters, since latencies are
 * read on a timer and bytes on ticks.
 */
#include "hv/ui/controls/uictlapi.h"

#include "base/os/win32/exe/exeaddr.h"
#include "engine/gr/grperf.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uictltest.h"

namespace uidnstat_test {

namespace {

using namespace uictltest;

struct Fake {
    uint32_t bytes = 0;
    bool active = false;
    int starts = 0;
    int stops = 0;
    uint32_t last = 0;
    uint32_t average = 0;
    bool server = false;
};

// One static instance, because the captureless lambdas in FAKE_SOURCE can reach no fixture member.
Fake& F() {
    static Fake s_fake;
    return s_fake;
}

const UiDnStatSource FAKE_SOURCE = {
    [] { return F().bytes; },
    [] { return F().active; },
    [] { ++F().starts; },
    [] { ++F().stops; },
    [](uint32_t* last, uint32_t* average) { *last = F().last, *average = F().average; },
    [](ExeAddr* addr) {
        if (!F().server)
            return false;
        *addr = {EXE_ADDR_FAMILY_INET, {0x17, 0x70}, {10, 0, 0, 7}, {}};
        return true;
    },
};

class UiDnStat : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // The fake outlives each test, so it is reset before the source is installed.
        F() = Fake();
        UiDnStatSetSource(&FAKE_SOURCE);
        UiDnStatEnable(1);
    }
    void TearDown() override {
        // Disabling comes first so that a running track is stopped on the fake, not on the system
        // source restored by the next call.
        UiDnStatEnable(0);
        UiDnStatSetSource(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t MakeStat() {
        uint32_t id = FrameCreate(0, 0, 3, UiDnStatEntry, 0, u"DnStat");
        FrameSetRect(id, {900, 700}, {16, 16});
        return id;
    }
    static bool DownloadShown(uint32_t id) { return FrameIsShown(FrameGetChild(id, 0)); }
    static std::u16string Tip(uint32_t id) {
        const FrameTipRecord* tip = FrameLookup(id)->tip;
        return tip && tip->createParam ? static_cast<const char16_t*>(tip->createParam) : u"";
    }
};

TEST_F(UiDnStat, LatencyIconOnlyAfterATooltipUpdateWithLatencies) {
    uint32_t id = MakeStat();
    EXPECT_EQ(FrameMeasure(id, {100, 100}).x, 16.0f);
    Step();
    EXPECT_EQ(Layer(id, 0), "") << "no icon before any latency";
    F().last = 300, F().average = 200;
    // Half a second in, the one-second timer has not fired; the 600 ms step below carries the
    // total past 1000 ms.
    Step(500);
    EXPECT_EQ(Layer(id, 0), "") << "latencies are read once a second";
    Step(600);
    EXPECT_EQ(Layer(id, 0), "image");
    F().last = 0, F().average = 0;
    Step(1000);
    Step();
    EXPECT_EQ(Layer(id, 0), "") << "both latencies 0: no icon";
}

TEST_F(UiDnStat, DownloadIconStaysThreeSecondsAfterTheLastByte) {
    uint32_t id = MakeStat();
    Step();
    EXPECT_FALSE(DownloadShown(id));
    F().active = true;
    F().bytes = 5000;
    Step();
    EXPECT_TRUE(DownloadShown(id));
    EXPECT_EQ(F().starts, 1);
    F().bytes = 6000;
    F().active = false;
    // This tick sees 5000 become 6000 and sets the idle time back to 0, so the linger is measured
    // from here.
    Step(16); // the last byte arrives
    for (int i = 0; i < 14; ++i)
        Step(200);
    EXPECT_TRUE(DownloadShown(id)) << "2.8 s after the last byte";
    // 2.8 + 0.3 = 3.1 seconds, past the 3.0 second limit, and nothing is pending any more.
    Step(300);
    EXPECT_FALSE(DownloadShown(id));
    EXPECT_EQ(F().stops, 1) << "hiding the icon stops tracking";
}

TEST_F(UiDnStat, DisabledIndicatorNeverShowsAndStopsTracking) {
    uint32_t id = MakeStat();
    F().active = true;
    F().bytes = 10;
    Step();
    EXPECT_TRUE(DownloadShown(id));
    UiDnStatEnable(0);
    EXPECT_EQ(F().stops, 1);
    // Disabling stops tracking immediately, but the icon itself is hidden by the next tick.
    Step();
    EXPECT_FALSE(DownloadShown(id));
    F().bytes = 20;
    Step();
    EXPECT_FALSE(DownloadShown(id));
    // The source still reports an active download; the enabled check comes before it, so tracking
    // is not started again.
    EXPECT_EQ(F().starts, 1);
}

TEST_F(UiDnStat, TooltipListsFrameRateLatenciesServerAndAmount) {
    F().last = 120, F().average = 80;
    F().server = true;
    // Set before the frame exists, so creation already takes 2560000 as the amount to display.
    F().bytes = 2560000;
    F().active = true;
    uint32_t id = MakeStat();
    Step();
    // Lets the timer fire, since the latencies enter the tooltip only after a timer reading.
    Step(1000);
    TextBuffer expected;
    TextBuffer amount;
    TextEncodeParamsToBuffer(&expected, 47357, TEXT_PARAM_NUM1, GrPerfGetCounter(4, 3), 0u);
    for (int i = 0; i < 2; ++i)
        TextAppendToBuffer(&expected, 2);
    TextAppendParamsToBuffer(&expected, 47339, TEXT_PARAM_NUM1, 120u, TEXT_PARAM_NUM1 + 1, 80u, 0u);
    for (int i = 0; i < 2; ++i)
        TextAppendToBuffer(&expected, 2);
    TextAppendParamsToBuffer(&expected, 47338, TEXT_PARAM_STR1, u"10.0.0.7", 0u);
    // 2560000 / 1024000 = 2 and (2560000 / 102400) % 10 = 5, shown as whole part and decimal
    // digit.
    TextEncodeParamsToBuffer(&amount, 47337, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_NUM1 + 1, 5u, 0u);
    for (int i = 0; i < 2; ++i)
        TextAppendToBuffer(&expected, 2);
    TextAppendParamsToBuffer(&expected, 8, TEXT_PARAM_CODED1, amount.Ptr(), 0u);
    EXPECT_EQ(Tip(id), std::u16string(expected.Ptr()));
}

TEST_F(UiDnStat, SmallAmountsAreKilobytes) {
    F().bytes = 512000;
    F().active = true;
    uint32_t id = MakeStat();
    Step();
    TextBuffer amount;
    // 512000 is below the 1024000 limit, and 512000 / 1024 = 500.
    TextEncodeParamsToBuffer(&amount, 47336, TEXT_PARAM_NUM1, 500u, 0u);
    std::u16string tip = Tip(id);
    EXPECT_NE(tip.find(std::u16string(amount.Ptr())), std::u16string::npos);
}

} // namespace

} // namespace uidnstat_test
