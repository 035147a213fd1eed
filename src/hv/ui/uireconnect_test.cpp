#include "hv/ui/uireconnect.h"

#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uireconnect_test {

namespace {

using namespace uictltest;

std::u16string Clock(const char16_t* minutes, const char16_t* seconds) {
    return TextEncodeParams(1130, TEXT_PARAM_STR1, minutes, TEXT_PARAM_STR1 + 1, seconds, 0u);
}

TEST(UiCountdown, WholeSecondsAreTheFloorAndChangesAreReported) {
    float count = 0;
    UiCountdownSet(&count, -3);
    EXPECT_EQ(UiCountdownGet(count), -3);
    struct Step {
        float add;
        int changed;
        int32_t whole;
    };
    const Step steps[] = {{0.5f, 0, -3}, {0.5f, 1, -2}, {0.25f, 0, -2}, {1.0f, 1, -1},
                          {0.5f, 0, -1}, {0.25f, 1, 0}, {0.5f, 0, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(UiCountdownAdd(&count, s.add), s.changed) << "at " << count;
        EXPECT_EQ(UiCountdownGet(count), s.whole) << "at " << count;
    }
}

TEST(UiCountdown, FormatsMinutesAndSecondsOfTheMagnitude) {
    EXPECT_EQ(std::u16string(UiCountdownFormat(-3.0f)), Clock(u"00", u"03"));
    EXPECT_EQ(std::u16string(UiCountdownFormat(-2.5f)), Clock(u"00", u"03")) << "floor, not round";
    EXPECT_EQ(std::u16string(UiCountdownFormat(125.0f)), Clock(u"02", u"05"));
    EXPECT_EQ(std::u16string(UiCountdownFormat(-600.0f)), Clock(u"10", u"00"));
}

class UiReconnect : public UiControlTest {
protected:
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
    EXPECT_EQ(Timer(id), Clock(u"00", u"03"));
    Step(500);
    EXPECT_EQ(Timer(id), Clock(u"00", u"03")) << "half a second changes no whole second";
    Step(500);
    EXPECT_EQ(Timer(id), Clock(u"00", u"02"));
    Step(1000);
    EXPECT_EQ(Timer(id), Clock(u"00", u"01"));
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
    EXPECT_LE(yes.y2, icon.y1) << "the buttons sit below the icon";
    EXPECT_LE(icon.x2, message.x1) << "the message sits right of the icon";
    EXPECT_GT(yes.x2 - yes.x1, 0.0f);
    FrameNotify(Yes(id), CTL_BTN_NOTIFY_CLICK, 0, 0);
    FrameNotify(FrameGetChild(id, UI_RECONNECT_BTN_NO), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(NotesOf(id),
              (std::vector<uint32_t>{UI_RECONNECT_NOTIFY_ACCEPT, UI_RECONNECT_NOTIFY_DECLINE}));
}

} // namespace

} // namespace uireconnect_test
