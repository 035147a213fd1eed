/*
 * Runs the network-wait and countdown dialogs on stepped time and checks what they show, when they
 * close and which notices reach the parent. Messages are compared as coded text: a helper builds
 * the text expected for a given number of seconds, and another steps the clock and collects the
 * numbers that appear. The closing tests cover a button pressed in mid-count and a timer code that
 * the wait dialog rejects.
 */
#include "hv/ui/dialog/uidlgapi.h"

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uidlgwait_test {

namespace {

using namespace uictltest;

constexpr uint32_t QUESTION = 4321;

class UiDlgWait : public UiControlTest {
protected:
    // The coded message the dialog's text child holds now.
    static std::u16string Message(uint32_t dlg) {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(dlg, 1), &text);
        return text;
    }
    // Must use the same text id and parameter order as CountdownTick, or no number would ever
    // match.
    static std::u16string Countdown(uint32_t seconds) {
        TextBuffer question;
        TextBuffer text;
        TextEncodeToBuffer(&question, QUESTION);
        return TextEncodeParamsToBuffer(&text, UI_TEXT_COUNTDOWN, TEXT_PARAM_CODED1, question.Ptr(),
                                        TEXT_PARAM_NUM1, seconds, 0u);
    }
    // The question buffer ends with this function, so every later tick relies on the dialog's own
    // copy.
    uint32_t MakeCountdown(uint32_t parent) {
        TextBuffer question;
        TextEncodeToBuffer(&question, QUESTION);
        uint32_t dlg = FrameCreate(parent, 0, 5, DlgTimeoutProc,
                                   reinterpret_cast<uintptr_t>(question.Ptr()), nullptr);
        FrameSetRect(dlg, {100, 100}, {300, 200});
        return dlg;
    }
    // The seconds shown after each tick until the dialog is gone or ticks run out.
    std::vector<uint32_t> Shown(uint32_t dlg, std::vector<uint32_t> stepsMs) {
        std::vector<uint32_t> shown;
        for (uint32_t ms : stepsMs) {
            // A step that leaves the message unchanged adds nothing, so the list holds changes,
            // not steps.
            std::u16string before = FrameIsValid(dlg) ? Message(dlg) : u"";
            Step(ms);
            // The tick that reaches zero also destroys the dialog, so 0 never gets into the list.
            if (!FrameIsValid(dlg))
                break;
            // The number is found by trying each candidate, so a count above 60 would go
            // unnoticed.
            for (uint32_t n = 0; n <= 60; ++n) {
                if (Message(dlg) == Countdown(n) && Message(dlg) != before)
                    shown.push_back(n);
            }
        }
        return shown;
    }
};

TEST_F(UiDlgWait, NetworkWaitShowsOnlyAfterThreeSeconds) {
    uint32_t parent = MakeParent();
    uint32_t dlg = FrameCreate(parent, 0, 4, DlgNetCancelProc, 0, nullptr);
    FrameSetRect(dlg, {100, 100}, {300, 200});
    EXPECT_TRUE(FrameHasClass(dlg, UiCtlDlgProc)) << "the game dialog frame is on top";
    EXPECT_TRUE(FrameTestStyles(dlg, DLG_MSG_STYLE_STAY_OPEN));
    TextBuffer text;
    EXPECT_EQ(Message(dlg), std::u16string(TextEncodeToBuffer(&text, UI_TEXT_NET_WAIT)));
    // 1500 + 1400 is 2900 ms, just short of the three-second delay; the 200 ms after the check
    // bring it to 3100.
    Step(1500);
    Step(1400);
    EXPECT_FALSE(FrameIsShown(dlg)) << "a wait that ends within three seconds shows nothing";
    Step(200);
    EXPECT_TRUE(FrameIsShown(dlg));

    uint32_t button = FrameGetChild(dlg, 2);
    ASSERT_TRUE(button);
    CtlBtnClick(button);
    EXPECT_EQ(NotesOf(dlg), std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN2});
    EXPECT_TRUE(FrameIsValid(dlg)) << "the button does not close the dialog by itself";
}

TEST_F(UiDlgWait, CountdownShowsEverySecondThenAnswersAsButtonFour) {
    uint32_t parent = MakeParent();
    uint32_t dlg = MakeCountdown(parent);
    EXPECT_TRUE(FrameGetChild(dlg, 4) && FrameGetChild(dlg, 6)) << "buttons 4 and 6";
    DlgTimeoutStart(dlg, 15);
    // The first step only lets the zero-delay timer fire and show 15. Fourteen one-second steps
    // lead to 1, the next one ends the dialog, and one is left to spare.
    std::vector<uint32_t> steps(17, 1000);
    steps[0] = 16;
    std::vector<uint32_t> expected;
    for (uint32_t n = 15; n >= 1; --n)
        expected.push_back(n);
    EXPECT_EQ(Shown(dlg, steps), expected);
    EXPECT_FALSE(FrameIsValid(dlg));
    EXPECT_EQ(NotesOf(dlg), std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN4});
}

TEST_F(UiDlgWait, LateTicksSkipNumbersButNeverPassZero) {
    uint32_t parent = MakeParent();
    uint32_t dlg = MakeCountdown(parent);
    DlgTimeoutStart(dlg, 15);
    // 3600 ms rounds to 4 seconds, so 15 is followed by 11, and the next full second gives 10.
    EXPECT_EQ(Shown(dlg, {16, 3600, 1000}), (std::vector<uint32_t>{15, 11, 10}));
    // With 10 seconds left, 60 have passed: the clamp turns this into a single final tick.
    Step(60000);
    EXPECT_FALSE(FrameIsValid(dlg));
    EXPECT_EQ(NotesOf(dlg), std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN4}) << "raised once";
}

TEST_F(UiDlgWait, CountdownButtonSixAnswersElevenAndStopsTheCount) {
    uint32_t parent = MakeParent();
    uint32_t dlg = MakeCountdown(parent);
    DlgTimeoutStart(dlg, 5);
    Step(16);
    CtlBtnClick(FrameGetChild(dlg, 6));
    EXPECT_EQ(NotesOf(dlg), std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN6});
    EXPECT_FALSE(FrameIsValid(dlg)) << "the message dialog closes after its button";
    // Far longer than the 5 seconds of the count, so a timer that outlived the dialog would have
    // answered by now. The earlier notice was already read above, so the list must be empty.
    Step(10000);
    EXPECT_TRUE(NotesOf(dlg).empty());
}

TEST_F(UiDlgWait, NetworkWaitTimerCodeOtherThanZeroIsFatal) {
    uint32_t dlg = FrameCreate(0, 0, 4, DlgNetCancelProc, 0, nullptr);
    // The death test runs its statement in a child process, so the bad timer never reaches this
    // process's dialog.
    EXPECT_DEATH(FrameSetTimer(dlg, 3, 0); Step(16), "code == 0");
}

} // namespace

} // namespace uidlgwait_test
