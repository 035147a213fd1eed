/*
 * Runs the reconnect dialog under a test parent, once with the countdown and once without.
 * Simulated time drives the first case, which compares the timer text with the countdown's own
 * formatting and watches "BtnYes" become enabled. The second checks which children exist, how they
 * are arranged, and which notifications the parent receives for clicks.
 */
#include "hv/ui/uireconnect.h"

#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uireconnect_test {

namespace {

using namespace uictltest;

// The timer's text at a whole second still to go; its formatting is the countdown's own test.
std::u16string Clock(int32_t secondsLeft) {
    // The countdown holds remaining time as a negative value, so three seconds to go is formatted
    // from -3.
    return UiCountdownFormat(float(-secondsLeft));
}

class UiReconnect : public UiControlTest {
protected:
    // A nonzero argument starts the countdown. The parameters are a local, so the dialog can read
    // them only while it is being created.
    uint32_t Make(uint32_t countdown) {
        m_parent = MakeParent();
        const UiReconnectParams params = {countdown, 47343};
        uint32_t id = FrameCreate(m_parent, FRAME_STYLE_POPUP, 9, UiReconnectProc,
                                  reinterpret_cast<uintptr_t>(&params), nullptr);
        FrameSetRect(id, {300, 300}, {400, 200});
        return id;
    }
    static uint32_t Yes(uint32_t id) { return FrameGetChild(id, UI_RECONNECT_BTN_YES); }
    static std::u16string Timer(uint32_t id) {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(id, UI_RECONNECT_TXT_TIMER), &text);
        return text;
    }
    uint32_t m_parent = 0;
};

TEST_F(UiReconnect, TheCountdownHoldsYesForThreeSeconds) {
    uint32_t id = Make(1);
    EXPECT_FALSE(FrameIsEnabled(Yes(id)));
    EXPECT_EQ(Timer(id), Clock(3));
    Step(500);
    EXPECT_EQ(Timer(id), Clock(3)) << "half a second changes no whole second";
    // The two halves add up to one second, taking the countdown from -3 through -2.5 to -2.
    Step(500);
    EXPECT_EQ(Timer(id), Clock(2));
    Step(1000);
    EXPECT_EQ(Timer(id), Clock(1));
    EXPECT_FALSE(FrameIsEnabled(Yes(id)));
    Step(1000);
    EXPECT_TRUE(FrameIsEnabled(Yes(id)));
    EXPECT_FALSE(FrameGetChild(id, UI_RECONNECT_TXT_TIMER)) << "the timer text goes";
}

TEST_F(UiReconnect, WithoutTheCountdownYesIsReadyAndTheButtonsAnswer) {
    uint32_t id = Make(0);
    EXPECT_TRUE(FrameIsEnabled(Yes(id)));
    EXPECT_FALSE(FrameGetChild(id, UI_RECONNECT_TXT_TIMER));
    EXPECT_TRUE(FrameGetChild(id, UI_RECONNECT_IMG_ICON));
    EXPECT_TRUE(FrameGetChild(id, UI_RECONNECT_TXT_MESSAGE));
    Step();
    const FrameRectF yes = FrameGetScreenRect(Yes(id));
    const FrameRectF icon = FrameGetScreenRect(FrameGetChild(id, UI_RECONNECT_IMG_ICON));
    const FrameRectF message = FrameGetScreenRect(FrameGetChild(id, UI_RECONNECT_TXT_MESSAGE));
    // Screen y grows upwards: the top edge of the button, y2, must not pass the bottom edge of the
    // icon, y1.
    EXPECT_LE(yes.y2, icon.y1) << "the buttons sit below the icon";
    EXPECT_LE(icon.x2, message.x1) << "the message sits right of the icon";
    EXPECT_GT(yes.x2 - yes.x1, 0.0f);
    FrameNotify(Yes(id), CTL_BTN_NOTIFY_CLICK, 0, 0);
    // The second click works because accepting leaves the dialog and its buttons in place.
    FrameNotify(FrameGetChild(id, UI_RECONNECT_BTN_NO), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(NotesOf(id),
              (std::vector<uint32_t>{UI_RECONNECT_NOTIFY_ACCEPT, UI_RECONNECT_NOTIFY_DECLINE}));
}

} // namespace

} // namespace uireconnect_test
