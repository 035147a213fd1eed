/*
 * Creates the plain control and the spinner as real frames, sends them their messages and checks
 * the state read back, the notifications raised and the order of the arrows on screen.
 */
#include "hv/ui/controls/uictlapi.h"

#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uictlplain_test {

namespace {

using namespace uictltest;

class UiCtlPlainTest : public UiControlTest {};

TEST_F(UiCtlPlainTest, PlainKeepsItsFlagAndValue) {
    uint32_t plain = FrameCreate(MakeParent(), 0, 3, UiCtlPlainProc, 0, nullptr);
    // Starts at 9 and 9 so that the zeros below must have been written by the control.
    UiPlainState state = {9, 9};
    FrameSendMsg(plain, UI_PLAIN_MSG_GET, nullptr, &state);
    EXPECT_EQ(state.flags, 0u);
    EXPECT_EQ(state.value, 0u);
    // Any argument that is not null sets the flag; null clears it further down.
    FrameSendMsg(plain, UI_PLAIN_MSG_SET_FLAG, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    FrameSendMsg(plain, UI_PLAIN_MSG_SET_VALUE, reinterpret_cast<const void*>(uintptr_t(42)),
                 nullptr);
    FrameSendMsg(plain, UI_PLAIN_MSG_GET, nullptr, &state);
    EXPECT_EQ(state.flags, 1u);
    EXPECT_EQ(state.value, 42u);
    FrameSendMsg(plain, UI_PLAIN_MSG_SET_FLAG, nullptr, nullptr);
    FrameSendMsg(plain, UI_PLAIN_MSG_GET, nullptr, &state);
    EXPECT_EQ(state.flags, 0u);
}

TEST_F(UiCtlPlainTest, SpinnerArrowsRaiseDownAndUpAndKeepTheRange) {
    uint32_t spinner = FrameCreate(MakeParent(), 0x8000, 2, UiCtlSpinnerProc, 0, nullptr);
    FrameSetRect(spinner, {10, 10}, {16, 32});
    Step();
    const UiSpinnerRange range = {0, 10};
    FrameSendMsg(spinner, UI_SPINNER_MSG_SET_RANGE, &range, nullptr);
    UiSpinnerRange back = {};
    FrameSendMsg(spinner, UI_SPINNER_MSG_GET_RANGE, nullptr, &back);
    EXPECT_EQ(back.max, 10);
    // Child 1 is the up arrow and is clicked first, so the notes must read up and then down.
    CtlBtnClick(FrameGetChild(spinner, 1));
    CtlBtnClick(FrameGetChild(spinner, 0));
    EXPECT_EQ(NotesOf(spinner),
              (std::vector<uint32_t>{UI_SPINNER_NOTIFY_UP, UI_SPINNER_NOTIFY_DOWN}));
    FrameRectF up = FrameGetScreenRect(FrameGetChild(spinner, 1));
    FrameRectF down = FrameGetScreenRect(FrameGetChild(spinner, 0));
    // Screen y grows upward, so the higher button has the larger lower edge.
    EXPECT_GT(up.y1, down.y1) << "the up arrow sits above the down arrow";
}

} // namespace

} // namespace uictlplain_test
