#include "platform/os/osinputqueue.h"

#include "platform/os/osinputlayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<OsWindowMsg> s_seen;

intptr_t RecordingProc(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    s_seen.push_back({window, message, wParam, lParam});
    return 7;
}

class OsWin : public ::testing::Test {
protected:
    void SetUp() override {
        OsWinReset();
        s_seen.clear();
    }
    void TearDown() override { OsWinReset(); }

    static bool Saw(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
        for (const OsWindowMsg& msg : s_seen) {
            if (msg.window == window && msg.message == message && msg.wParam == wParam &&
                msg.lParam == lParam)
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(OsWin, QueueKeepsOrderAndReportsQuit) {
    uint32_t window = OsWinCreate(RecordingProc, {0, 0, 10, 10});
    OsWindowMsg msg;
    EXPECT_FALSE(OsWinPeekMessage(&msg));
    EXPECT_EQ(OsWinGetMessage(&msg), -1);

    OsWinPostMessage(window, WM_TIMER, 1, 2);
    OsWinPostQuitMessage(3);
    EXPECT_EQ(OsWinQueuedMessages(), 2u);
    ASSERT_TRUE(OsWinPeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(OsWinQueuedMessages(), 2u);

    ASSERT_EQ(OsWinGetMessage(&msg), 1);
    EXPECT_EQ(OsWinDispatchMessage(&msg), 7);
    EXPECT_TRUE(Saw(window, WM_TIMER, 1, 2));
    ASSERT_EQ(OsWinGetMessage(&msg), 0);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(OsWinDispatchMessage(&msg), 0) << "WM_QUIT belongs to no window";
    EXPECT_EQ(OsWinGetMessage(&msg), -1);
}

TEST_F(OsWin, DestroyTellsTheWindowAndDropsCaptureAndFocus) {
    uint32_t window = OsWinCreate(RecordingProc, {0, 0, 10, 10});
    OsWinSetFocus(window);
    OsWinSetCapture(window);
    s_seen.clear();

    EXPECT_TRUE(OsWinDestroy(window));
    EXPECT_TRUE(Saw(window, WM_DESTROY, 0, 0));
    EXPECT_FALSE(OsWinIsWindow(window));
    EXPECT_EQ(OsWinGetCapture(), 0u);
    EXPECT_EQ(OsWinGetFocus(), 0u);
    EXPECT_FALSE(OsWinDestroy(window));

    // A stale handle fails everywhere and is never handed out again.
    OsRect rect;
    OsPoint point = {1, 1};
    EXPECT_FALSE(OsWinGetClientRect(window, &rect));
    EXPECT_FALSE(OsWinClientToScreen(window, &point));
    EXPECT_EQ(OsWinSendMessage(window, WM_TIMER, 0, 0), 0);
    EXPECT_EQ(OsWinSetCapture(window), 0u);
    EXPECT_EQ(OsWinGetCapture(), 0u);
    EXPECT_NE(OsWinCreate(RecordingProc, {0, 0, 1, 1}), window);
}

TEST_F(OsWin, CaptureAndFocusChangesTellTheLoser) {
    uint32_t first = OsWinCreate(RecordingProc, {0, 0, 10, 10});
    uint32_t second = OsWinCreate(RecordingProc, {0, 0, 10, 10});

    EXPECT_EQ(OsWinSetCapture(first), 0u);
    EXPECT_TRUE(s_seen.empty());
    EXPECT_EQ(OsWinSetCapture(second), first);
    EXPECT_TRUE(Saw(first, WM_CAPTURECHANGED, 0, second));
    EXPECT_TRUE(OsWinReleaseCapture());
    EXPECT_TRUE(Saw(second, WM_CAPTURECHANGED, 0, 0));
    EXPECT_FALSE(OsWinReleaseCapture());

    s_seen.clear();
    EXPECT_EQ(OsWinSetFocus(first), 0u);
    EXPECT_TRUE(Saw(first, WM_SETFOCUS, 0, 0));
    EXPECT_EQ(OsWinSetFocus(second), first);
    EXPECT_TRUE(Saw(first, WM_KILLFOCUS, second, 0));
    EXPECT_TRUE(Saw(second, WM_SETFOCUS, first, 0));
    EXPECT_EQ(OsWinGetFocus(), second);
}

TEST_F(OsWin, ClientAndScreenPositions) {
    uint32_t window = OsWinCreate(RecordingProc, {100, 50, 740, 530});
    OsRect rect;
    ASSERT_TRUE(OsWinGetClientRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);

    OsPoint point = {-10, 20};
    ASSERT_TRUE(OsWinClientToScreen(window, &point));
    EXPECT_EQ(point.x, 90);
    EXPECT_EQ(point.y, 70);
    ASSERT_TRUE(OsWinScreenToClient(window, &point));
    EXPECT_EQ(point.x, -10);
    EXPECT_EQ(point.y, 20);

    ASSERT_TRUE(OsWinSetScreenRect(window, {0, 0, 320, 200}));
    point = {5, 5};
    ASSERT_TRUE(OsWinClientToScreen(window, &point));
    EXPECT_EQ(point.x, 5);
}

TEST_F(OsWin, PointerLeaveIsReportedOncePerRequest) {
    uint32_t window = OsWinCreate(RecordingProc, {0, 0, 10, 10});
    OsWinPointerLeft(window);
    EXPECT_EQ(OsWinQueuedMessages(), 0u) << "nobody asked for the leave";

    EXPECT_TRUE(OsWinTrackMouseLeave(window));
    OsWinPointerLeft(window);
    OsWinPointerLeft(window);
    OsWindowMsg msg;
    ASSERT_EQ(OsWinGetMessage(&msg), 1);
    EXPECT_EQ(msg.message, WM_MOUSELEAVE);
    EXPECT_EQ(msg.window, window);
    EXPECT_EQ(OsWinQueuedMessages(), 0u);
    EXPECT_FALSE(OsWinTrackMouseLeave(window + 100));
}

TEST_F(OsWin, SynthesisedKeysCarryTheirScanCode) {
    EXPECT_FALSE(OsWinSendKey(VK_NEXT, false)) << "no focus window";
    uint32_t window = OsWinCreate(RecordingProc, {0, 0, 10, 10});
    OsWinSetFocus(window);

    ASSERT_TRUE(OsWinSendKey(VK_NEXT, false));
    ASSERT_TRUE(OsWinSendKey(VK_NEXT, false));
    ASSERT_TRUE(OsWinSendKey('A', true));
    OsWindowMsg msg;
    ASSERT_EQ(OsWinGetMessage(&msg), 1);
    EXPECT_EQ(msg.window, window);
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.wParam, VK_NEXT);
    EXPECT_EQ(msg.lParam, 1u | (0x51u << 16) | OS_KEY_EXTENDED_BIT);
    ASSERT_EQ(OsWinGetMessage(&msg), 1);
    EXPECT_EQ(msg.lParam & OS_KEY_PREVIOUS_BIT, OS_KEY_PREVIOUS_BIT) << "second press repeats";
    ASSERT_EQ(OsWinGetMessage(&msg), 1);
    EXPECT_EQ(msg.message, WM_KEYUP);
    EXPECT_EQ(msg.lParam, 1u | (0x1Eu << 16) | OS_KEY_PREVIOUS_BIT | OS_KEY_RELEASE_BIT);
    EXPECT_TRUE(OsWinIsKeyDown(VK_NEXT));
    EXPECT_FALSE(OsWinIsKeyDown('A'));
}

TEST_F(OsWin, KeyStatesAndCursorCount) {
    OsWinSetKeyDown(VK_SHIFT, true);
    OsWinSetKeyToggled(VK_CAPITAL, true);
    EXPECT_TRUE(OsWinIsKeyDown(VK_SHIFT));
    EXPECT_FALSE(OsWinIsKeyDown(VK_CONTROL));
    EXPECT_TRUE(OsWinIsKeyToggled(VK_CAPITAL));
    EXPECT_FALSE(OsWinIsKeyDown(0x1000));
    OsWinSetKeyDown(VK_SHIFT, false);
    EXPECT_FALSE(OsWinIsKeyDown(VK_SHIFT));

    EXPECT_EQ(OsWinShowCursor(false), -1);
    EXPECT_EQ(OsWinShowCursor(false), -2);
    EXPECT_EQ(OsWinShowCursor(true), -1);
    ASSERT_TRUE(OsWinSetCursorPos(-4, 9));
    OsPoint point;
    ASSERT_TRUE(OsWinGetCursorPos(&point));
    EXPECT_EQ(point.x, -4);
    EXPECT_EQ(point.y, 9);
}
