/*
 * Tests that the clock fills in its text after a second and follows a change of ClockMode within
 * one short step. The fixture writes the mode where the preferences keep it and reads back the
 * text child's coded text, or a marker when that child is hidden. Step takes milliseconds: 1000
 * covers a clock period and 16 a tick.
 */
#include "hv/ui/controls/uictlapi.h"

#include "base/os/win32/ostime.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/consttime.h"
#include "hv/ui/controls/uictltest.h"

namespace uistclock_test {

namespace {

using namespace uictltest;

class UiStClock : public UiControlTest {
protected:
    uint32_t MakeClock() {
        uint32_t id = FrameCreate(0, 0x800, 15, UiStClockEntry, 0, u"StClock");
        FrameSetRect(id, {800, 700}, {120, 20});
        return id;
    }
    // Sets ClockMode the way the preferences do: the value, then the broadcast.
    static void SetMode(uint32_t mode) {
        // The clock reads its mode from here when it redraws; the broadcast only tells it which
        // preference changed.
        PrefGetState().values[PREF_VALUE_CLOCK_MODE] = mode;
        PrefMsgChange change = {PREF_VALUE_CLOCK_MODE, mode};
        FrameBroadcastMsg(PREF_MSG_VALUE_SET, &change, nullptr);
    }
    static std::u16string Shown(uint32_t clock) {
        uint32_t text = FrameGetChild(clock, 0);
        if (!FrameIsShown(text))
            return u"(hidden)";
        std::u16string coded;
        CtlTextGetCodedText(text, &coded);
        return coded;
    }
    static std::u16string LocalNow() {
        TextBuffer buffer;
        return ConstTimeEncodeClockToBuffer(&buffer, TimeGetFileTime(), OsGetTimeFormatFlags());
    }
};

TEST_F(UiStClock, LocalModeShowsTheLocalClockEverySecond) {
    PrefGetState().values[PREF_VALUE_CLOCK_MODE] = 1;
    uint32_t clock = MakeClock();
    EXPECT_EQ(FrameLookup(clock)->mouseFlags, 0u);
    // The time can turn over during the step, so it is taken on both sides and the clock may show
    // either.
    std::u16string before = LocalNow();
    Step(1000);
    std::u16string after = LocalNow();
    std::u16string shown = Shown(clock);
    EXPECT_TRUE(shown == before || shown == after);
}

TEST_F(UiStClock, ChangingTheModeRedrawsAtOnceAndModeZeroHides) {
    PrefGetState().values[PREF_VALUE_CLOCK_MODE] = 1;
    uint32_t clock = MakeClock();
    Step(1000);
    ASSERT_NE(Shown(clock), u"(hidden)");
    // This leaves 700 ms of the running period, so a change seen after the next 16 ms cannot come
    // from the regular redraw.
    Step(300);
    SetMode(0);
    Step(16);
    EXPECT_EQ(Shown(clock), u"(hidden)") << "within one tick, not a second";
    SetMode(1);
    Step(16);
    EXPECT_NE(Shown(clock), u"(hidden)");
    SetMode(2);
    Step(16);
    EXPECT_NE(Shown(clock), u"(hidden)") << "before a load the server's clock is the local one";
}

} // namespace

} // namespace uistclock_test
