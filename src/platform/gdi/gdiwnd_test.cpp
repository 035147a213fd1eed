/*
 * Drives the window layer headless through a GoogleTest fixture: tests create windows whose
 * procedure records the messages it gets, post what a user would do, and compare the record or the
 * state read back. Posted messages sit in the queue until the fixture pumps it, so checks on them
 * come after a dispatch, while WM_CREATE reaches the procedure inside the creating call. The
 * record, the windows and the queue are process-wide, which is why the fixture resets them around
 * each test. Tests often pump once and clear the record first, to leave the creation messages out
 * of what they count.
 */
#include "platform/gdi/gdiwnd.h"
#include "platform/gdi/gdiwndint.h"

#include "platform/os/osinputlayout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One call of the window procedure. The user data is read during the call itself, which shows
// whether it was in place by then.
struct Seen {
    uint32_t window;
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
    uintptr_t userData;
};

// At file scope because RecordingProc is a free function and has no fixture object to write to.
std::vector<Seen> s_seen;

// Records before passing the message on, because the default procedure may destroy the window, and
// the user data of a window that is gone reads as 0. Handing on the default result keeps the
// behaviour the closing tests rely on.
intptr_t RecordingProc(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    s_seen.push_back({window, message, wParam, lParam, GdiWndGetUserData(window)});
    return GdiWndDefProc(window, message, wParam, lParam);
}

class GdiWnd : public ::testing::Test {
protected:
    // Headless mode has to be forced before the first window exists. This layer is reset before
    // the window system it is built on.
    void SetUp() override {
        GdiWndForceHeadless(true);
        GdiWndReset();
        OsWinReset();
        s_seen.clear();
    }
    void TearDown() override {
        GdiWndReset();
        OsWinReset();
    }

    // Client area 200 x 100 at 50, 60.
    uint32_t Create(uint32_t style = GDI_WS_SYSMENU) {
        // The frame takes 3 pixels on the left and 25 at the top, so with the default style the
        // outer corner becomes 47, 35 and the client area stays at 50, 60.
        OsRect rect = {50, 60, 250, 160};
        GdiWndAdjustRect(&rect, style);
        return GdiWndCreate("Test", rect, style, RecordingProc, 77);
    }

    // Runs until OsWinGetMessage returns a negative value, so messages posted by the procedure
    // during a dispatch are delivered too. A result of 0 does not end the loop.
    void DispatchAll() {
        OsWindowMsg msg;
        while (OsWinGetMessage(&msg) >= 0)
            OsWinDispatchMessage(&msg);
    }

    // Keeps the order of arrival but drops the parameters, so a whole sequence can be compared at
    // once.
    std::vector<uint32_t> Messages() const {
        std::vector<uint32_t> messages;
        for (const Seen& seen : s_seen)
            messages.push_back(seen.message);
        return messages;
    }
};

} // namespace

TEST_F(GdiWnd, TestsRunHeadless) {
    EXPECT_TRUE(GdiWndIsHeadless());
    // Differs from the default of 1024 x 768, so the check cannot pass by accident.
    // HeadlessMonitorsAndWorkArea expects the default again, which makes restoring it part of the
    // reset.
    GdiWndSetHeadlessScreen(800, 600);
    int32_t width = 0;
    int32_t height = 0;
    GdiWndGetScreenSize(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

TEST_F(GdiWnd, CreateSendsCreateWithUserDataAndAsksForOnePaint) {
    uint32_t window = Create();
    ASSERT_NE(window, 0u);
    // Nothing has been dispatched yet: WM_CREATE was sent directly, while the paint is still
    // queued.
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].message, WM_CREATE);
    EXPECT_EQ(s_seen[0].userData, 77u);
    OsRect client;
    ASSERT_TRUE(OsWinGetClientRect(window, &client));
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    OsPoint corner = {0, 0};
    ASSERT_TRUE(OsWinClientToScreen(window, &corner));
    EXPECT_EQ(corner.x, 50);
    EXPECT_EQ(corner.y, 60);
    GdiWndInvalidate(window); // a paint already waits: no second one
    EXPECT_EQ(OsWinQueuedMessages(), 1u);
    DispatchAll();
    // The waiting paint has been delivered by now, so this request queues another one, making two
    // in all.
    GdiWndInvalidate(window);
    DispatchAll();
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{WM_CREATE, WM_PAINT, WM_PAINT}));
}

TEST_F(GdiWnd, PresentKeepsThePictureUntilTheWindowGoes) {
    uint32_t window = Create();
    EXPECT_EQ(GdiWndGetSurface(window), nullptr);
    GdiBitmap picture;
    ASSERT_TRUE(GdiBitmapCreate(&picture, 200, 100));
    GdiSetPixel(&picture, 3, 4, GdiRgb(9, 8, 7));
    ASSERT_TRUE(GdiWndPresent(window, picture));
    // Freed before the surface is read, so the checks below hold only if GdiWndPresent made its
    // own copy of the pixels.
    GdiBitmapFree(&picture);
    const GdiBitmap* surface = GdiWndGetSurface(window);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(GdiGetPixel(*surface, 3, 4).red, 9);
    const char* dir = getenv("HV_TEST_DIR");
    // An unset or empty HV_TEST_DIR falls back to /tmp.
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/gdiwnd-dump.png";
    ASSERT_TRUE(GdiWndDump(window, path.c_str()));
    GdiBitmap dumped;
    ASSERT_TRUE(GdiBitmapReadPng(&dumped, path.c_str()));
    // PNG loses nothing, so the picture read back must hash the same as the surface.
    EXPECT_EQ(GdiBitmapHash(dumped), GdiBitmapHash(*surface));
    GdiBitmapFree(&dumped);

    // Presenting by swap shows the new picture and hands back pixels of the same size.
    GdiBitmap next;
    ASSERT_TRUE(GdiBitmapCreate(&next, 200, 100));
    GdiSetPixel(&next, 3, 4, GdiRgb(1, 2, 3));
    ASSERT_TRUE(GdiWndPresentSwap(window, &next));
    EXPECT_EQ(GdiGetPixel(*GdiWndGetSurface(window), 3, 4).red, 1);
    EXPECT_EQ(next.width, 200);
    EXPECT_EQ(next.height, 100);
    EXPECT_EQ(GdiGetPixel(next, 3, 4).red, 9) << "the previous surface came back";
    // The pixels swapped out belong to the caller now, so they are freed here and not by the
    // window.
    GdiBitmapFree(&next);
    EXPECT_TRUE(GdiWndDestroy(window));
    EXPECT_EQ(Messages().back(), WM_DESTROY);
    // Asked for anew instead of using the earlier pointer, since the surface goes away with its
    // window.
    EXPECT_EQ(GdiWndGetSurface(window), nullptr);
    EXPECT_FALSE(GdiWndIsWindow(window));
    EXPECT_FALSE(GdiWndDestroy(window));
}

TEST_F(GdiWnd, CloseButtonOnlyWithTheSystemMenu) {
    // Style 0 has no window menu and so no close button, which makes posting the close fail.
    uint32_t plain = Create(0);
    EXPECT_FALSE(GdiWndPostClose(plain));
    uint32_t window = Create(GDI_WS_SYSMENU);
    ASSERT_TRUE(GdiWndPostClose(window));
    DispatchAll();
    // The close button asks through the window menu; the default procedure closes.
    EXPECT_FALSE(GdiWndIsWindow(window));
    EXPECT_TRUE(GdiWndIsWindow(plain));
}

TEST_F(GdiWnd, AltF4ClosesAsTheCloseButtonDoes) {
    uint32_t window = Create(GDI_WS_SYSMENU);
    // Alt gets no release, so it still counts as held when F4 goes down and F4 arrives as a system
    // key for the default procedure to act on.
    ASSERT_TRUE(GdiWndPostKey(window, VK_MENU, false));
    ASSERT_TRUE(GdiWndPostKey(window, VK_F4, false));
    DispatchAll();
    EXPECT_FALSE(GdiWndIsWindow(window)) << "Alt+F4 left the window open";
    const std::vector<uint32_t> seen = Messages();
    // That the window is gone is not enough: WM_CLOSE has to pass through the procedure, where a
    // window could refuse it.
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_CLOSE), seen.end())
        << "the window procedure was not asked to close";
}

TEST_F(GdiWnd, TimersTickWhenFiredAndNeverPileUp) {
    uint32_t window = Create();
    DispatchAll();
    s_seen.clear();
    // A minute is far longer than the test runs, so the ticks counted below come from
    // GdiWndFireTimers and not from the clock.
    ASSERT_TRUE(GdiWndSetTimer(window, 5, 60000));
    EXPECT_TRUE(GdiWndHasTimers(window));
    EXPECT_EQ(GdiWndFireTimers(window), 1u);
    EXPECT_EQ(GdiWndFireTimers(window), 0u); // one is still waiting
    DispatchAll();
    EXPECT_EQ(GdiWndFireTimers(window), 1u);
    DispatchAll();
    // The three firings gave 1, 0 and 1, hence two messages.
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].message, WM_TIMER);
    EXPECT_EQ(s_seen[0].wParam, 5u);
    EXPECT_TRUE(GdiWndKillTimer(window, 5));
    EXPECT_FALSE(GdiWndHasTimers(0));
    // Headless with nothing to wait for: the wait gives up at once.
    EXPECT_FALSE(GdiWndWaitMessage());
}

TEST_F(GdiWnd, WaitReturnsWhenADueTimerIsQueued) {
    uint32_t window = Create();
    DispatchAll();
    // A period of 0 is due at once, so the wait below has something to return for without a real
    // delay.
    ASSERT_TRUE(GdiWndSetTimer(window, 1, 0));
    EXPECT_TRUE(GdiWndWaitMessage());
    OsWindowMsg msg;
    ASSERT_EQ(OsWinGetMessage(&msg), 1);
    EXPECT_EQ(msg.message, WM_TIMER);
}

TEST_F(GdiWnd, PostedKeysCarryScanCodesAndState) {
    uint32_t window = Create();
    DispatchAll();
    s_seen.clear();
    ASSERT_TRUE(GdiWndPostKey(window, VK_RETURN, false));
    // A second press without a release between is a key repeat, so it carries the previous-state
    // bit; the release after it carries that bit and the release bit.
    ASSERT_TRUE(GdiWndPostKey(window, VK_RETURN, false));
    ASSERT_TRUE(GdiWndPostKey(window, VK_RETURN, true));
    ASSERT_TRUE(GdiWndPostKey(window, 0x25, false)); // left arrow, an extended key
    ASSERT_TRUE(GdiWndPostKey(window, VK_MENU, false));
    ASSERT_TRUE(GdiWndPostKey(window, 'N', false));
    // UTF-8 for the letter a, U+20AC and U+1F600. The last needs two UTF-16 units, so three
    // characters give four messages. Alt is still held, yet text arrives as plain WM_CHAR.
    ASSERT_TRUE(GdiWndPostText(window, "a\xE2\x82\xAC\xF0\x9F\x98\x80"));
    DispatchAll();
    // The scan code starts at bit 16 of lParam; the 1 in the low word is the repeat count.
    uint32_t enterScan = OsKeyMapVkToScanUs(VK_RETURN) << 16;
    struct Want {
        uint32_t message;
        uint32_t wParam;
        uint32_t lParam;
    };
    const Want want[] = {
        {WM_KEYDOWN, VK_RETURN, 1 | enterScan},
        {WM_KEYDOWN, VK_RETURN, 1 | enterScan | OS_KEY_PREVIOUS_BIT},
        {WM_KEYUP, VK_RETURN, 1 | enterScan | OS_KEY_PREVIOUS_BIT | OS_KEY_RELEASE_BIT},
        {WM_KEYDOWN, 0x25, 1 | (OsKeyMapVkToScanUs(0x25) << 16) | OS_KEY_EXTENDED_BIT},
        {WM_SYSKEYDOWN, VK_MENU, 1 | (OsKeyMapVkToScanUs(VK_MENU) << 16)},
        {WM_SYSKEYDOWN, 'N', 1 | (OsKeyMapVkToScanUs('N') << 16)}, // Alt is held
        {WM_CHAR, 'a', 1},
        {WM_CHAR, 0x20AC, 1},
        {WM_CHAR, 0xD83D, 1}, // U+1F600 as a surrogate pair
        {WM_CHAR, 0xDE00, 1},
    };
    // Must stop the test on a mismatch, since the loop indexes both arrays with the same counter.
    ASSERT_EQ(s_seen.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(s_seen[i].message, want[i].message) << i;
        EXPECT_EQ(s_seen[i].wParam, want[i].wParam) << i;
        EXPECT_EQ(s_seen[i].lParam, want[i].lParam) << i;
    }
}

TEST_F(GdiWnd, ClicksAreClientPointsAndMoveThePointer) {
    uint32_t window = Create();
    DispatchAll();
    s_seen.clear();
    ASSERT_TRUE(GdiWndPostClick(window, 10, 20));
    ASSERT_TRUE(GdiWndPostWheel(window, 1, 2, -1));
    DispatchAll();
    EXPECT_EQ(Messages(),
              (std::vector<uint32_t>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL}));
    // x is in the low word and y in the high word: 10 and 20 give 0x0014000A.
    EXPECT_EQ(s_seen[1].lParam, 10u | (20u << 16));
    // One notch is 120, negative towards the user. As 16 bits -120 is 0xFF88, so wParam is
    // 0xFF880000.
    EXPECT_EQ(s_seen[3].wParam, uint32_t(uint16_t(-120)) << 16);
    EXPECT_EQ(s_seen[3].lParam, 51u | (62u << 16)); // the wheel reports a screen point
    OsPoint cursor;
    ASSERT_TRUE(OsWinGetCursorPos(&cursor));
    // The client corner at 50, 60 plus the click at 10, 20. The wheel turned afterwards at 51, 62
    // does not move the pointer.
    EXPECT_EQ(cursor.x, 60);
    EXPECT_EQ(cursor.y, 80);
}

TEST_F(GdiWnd, MovesResizesAndMinimises) {
    uint32_t window = Create();
    ASSERT_TRUE(GdiWndMove(window, 0, 0));
    OsRect rect;
    ASSERT_TRUE(GdiWndGetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right - rect.left, 200 + 6); // the frame's two borders
    OsPoint corner = {0, 0};
    ASSERT_TRUE(OsWinClientToScreen(window, &corner));
    EXPECT_EQ(corner.x, 3);
    EXPECT_EQ(corner.y, 25);
    ASSERT_TRUE(GdiWndSetClientSize(window, 120, 40));
    OsRect client;
    ASSERT_TRUE(OsWinGetClientRect(window, &client));
    EXPECT_EQ(client.right, 120);
    EXPECT_EQ(client.bottom, 40);
    EXPECT_FALSE(GdiWndIsMinimized(window));
    ASSERT_TRUE(GdiWndMinimize(window));
    EXPECT_TRUE(GdiWndIsMinimized(window));
    ASSERT_TRUE(GdiWndRestore(window));
    EXPECT_FALSE(GdiWndIsMinimized(window));
    // Room for two bytes and the terminator, so "Test" is cut to "Te".
    char title[3];
    ASSERT_TRUE(GdiWndGetTitle(window, title, sizeof(title)));
    EXPECT_STREQ(title, "Te");
    // The second character takes two bytes, so the title needs four with its terminator. Only
    // three fit, and half a character must not be left behind.
    ASSERT_TRUE(GdiWndSetTitle(window, "t\xC3\xA9"));
    ASSERT_TRUE(GdiWndGetTitle(window, title, sizeof(title)));
    EXPECT_STREQ(title, "t"); // cut before a split character
}

TEST_F(GdiWnd, HeadlessMonitorsAndWorkArea) {
    uint32_t window = Create();
    OsRect screen, work;
    ASSERT_TRUE(GdiWndGetMonitorInfo(GdiWndMonitorFromWindow(window), &screen, &work));
    EXPECT_EQ(screen.right, 1024);
    EXPECT_EQ(screen.bottom, 768);
    EXPECT_EQ(work.bottom, 768 - GDI_HEADLESS_TASKBAR) << "the bottom bar is not work area";
    // Sits right of the primary monitor, sharing the edge at x = 1024, and has no bar: its work
    // area is the whole rectangle.
    uint32_t second = GdiWndAddMonitor({1024, 0, 2048, 768}, {1024, 0, 2048, 768});
    EXPECT_NE(GdiWndMonitorFromWindow(window), second);
    // From x = 1500 to 1700 the window lies wholly on the second monitor and shares nothing with
    // the first.
    GdiWndSetWindowRect(window, {1500, 10, 1700, 200});
    EXPECT_EQ(GdiWndMonitorFromWindow(window), second) << "the monitor holding most of it";
    EXPECT_FALSE(GdiWndGetMonitorInfo(second + 1, &screen, &work));
    EXPECT_EQ(GdiWndMonitorFromWindow(0), 0u);
}

TEST_F(GdiWnd, StyleWordDecidesTheFrame) {
    uint32_t window = Create();
    OsRect outer, inner;
    GdiWndGetWindowRect(window, &outer);
    GdiWndGetClientScreenRect(window, &inner);
    EXPECT_GT(inner.top, outer.top) << "framed at first";
    GdiWndShow(window, true);
    // This style has none of the GDI_STYLE_CAPTION bits, so the frame goes and the client area
    // starts at the window's own top edge.
    ASSERT_TRUE(GdiWndSetStyleWord(window, GDI_STYLE_POPUP_SYSMENU));
    GdiWndGetClientScreenRect(window, &inner);
    EXPECT_EQ(inner.top, outer.top) << "a pop-up has no caption";
    EXPECT_EQ(GdiWndGetStyleWord(window), GDI_STYLE_POPUP_SYSMENU | GDI_STYLE_VISIBLE)
        << "the visible bit stays";
    EXPECT_FALSE(GdiWndSetParent(window, window));
    EXPECT_FALSE(GdiWndSetStyleWord(12345, 0));
}

// A window manager moves the window under its own title bar: the client area must be where the
// display says, or the pointer the game re-centres lands off the centre on every read.
TEST_F(GdiWnd, ANativeMoveKeepsTheClientAreaWhereTheDisplayPutsIt) {
    // The first round uses a frameless pop-up. In the second, 0 means that the style is left as
    // created, so the window keeps its frame.
    for (uint32_t style : {uint32_t(GDI_STYLE_POPUP_SYSMENU), uint32_t(0)}) {
        uint32_t window = Create();
        if (style) {
            ASSERT_TRUE(GdiWndSetStyleWord(window, style));
        }
        // The point given is the corner of the client area, not of the window rectangle, so the
        // expected result is the same with and without a frame.
        GdiWndNativeMoved(window, 0, 27);
        OsRect inner;
        ASSERT_TRUE(GdiWndGetClientScreenRect(window, &inner));
        EXPECT_EQ(inner.left, 0) << "style " << style;
        EXPECT_EQ(inner.top, 27) << "style " << style;
        OsPoint corner = {0, 0};
        // The window system underneath converts points itself, so it has to agree with the
        // rectangle this layer reports.
        ASSERT_TRUE(OsWinClientToScreen(window, &corner));
        EXPECT_EQ(corner.y, 27) << "style " << style;
        // Sizing keeps the client area the size asked for, with or without a frame.
        ASSERT_TRUE(GdiWndSetClientSize(window, 120, 40));
        ASSERT_TRUE(GdiWndGetClientScreenRect(window, &inner));
        EXPECT_EQ(inner.right - inner.left, 120) << "style " << style;
        EXPECT_EQ(inner.bottom - inner.top, 40) << "style " << style;
        GdiWndDestroy(window);
    }
}

// Headless, no window manager gives focus: the first window shown takes it, as a look drag's
// relative mouse input needs a focused window to centre the pointer in.
TEST_F(GdiWnd, AShownHeadlessWindowTakesTheFocus) {
    uint32_t window = Create();
    uint32_t second = Create();
    EXPECT_EQ(OsWinGetFocus(), 0u) << "a window took the focus before it was shown";
    ASSERT_TRUE(GdiWndShow(window, true));
    EXPECT_EQ(OsWinGetFocus(), window) << "the shown window did not take the focus";
    ASSERT_TRUE(GdiWndShow(second, true));
    EXPECT_EQ(OsWinGetFocus(), window) << "a later window took the focus from the first";
    // Pumped before counting, so WM_SETFOCUS is found whether it was sent directly or queued.
    DispatchAll();
    EXPECT_EQ(std::count_if(s_seen.begin(), s_seen.end(),
                            [&](const Seen& seen) {
                                return seen.window == window && seen.message == WM_SETFOCUS;
                            }),
              1)
        << "the window was not told it has the focus";
    EXPECT_FALSE(GdiWndShow(12345, true));
}

TEST_F(GdiWnd, CursorImagesAreCheckedAndKept) {
    GdiCursorImage image{};
    image.width = image.height = 32;
    image.hotX = 3;
    image.bitsPerPixel = 32;
    // 32 pixels at one bit each make rows of 4 bytes, 128 in all; the colour plane needs 32 x 32 x
    // 4 = 4096.
    image.mask.assign(32 * 4, 0xF0);
    image.colour.assign(32 * 32 * 4, 0x11);
    uint32_t cursor = GdiWndCreateCursor(image);
    ASSERT_NE(cursor, 0u);
    GdiCursorImage back;
    ASSERT_TRUE(GdiWndGetCursorImage(cursor, &back));
    EXPECT_EQ(back.hotX, 3);
    EXPECT_EQ(back.mask, image.mask);
    GdiWndSetCursor(cursor);
    EXPECT_TRUE(GdiWndDestroyCursor(cursor));
    EXPECT_EQ(GdiWndGetCursor(), 0u) << "a destroyed cursor is no longer current";
    // Each case spoils one property of the valid image. The 24-bit one has colour bytes to spare,
    // 3072 needed and 4096 given, so it is the depth that gets refused.
    struct Case {
        const char* what;
        int32_t width;
        uint32_t bitsPerPixel;
        size_t colourBytes;
    } bad[] = {{"zero width", 0, 32, 4096},
               {"short colour plane", 32, 32, 100},
               {"24 bits", 32, 24, 4096}};
    for (const Case& k : bad) {
        GdiCursorImage b = image;
        b.width = k.width;
        b.bitsPerPixel = k.bitsPerPixel;
        b.colour.resize(k.colourBytes);
        EXPECT_EQ(GdiWndCreateCursor(b), 0u) << k.what;
    }
    // The one cursor made was destroyed, and the refused images must not have left an entry.
    EXPECT_EQ(GdiWndLiveCursors(), 0u);
    OsRect clip = {1, 2, 3, 4}, seen;
    GdiWndClipCursor(&clip);
    ASSERT_TRUE(GdiWndGetCursorClip(&seen));
    EXPECT_EQ(seen.bottom, 4);
    GdiWndClipCursor(nullptr);
    EXPECT_FALSE(GdiWndGetCursorClip(&seen));
    EXPECT_TRUE(GdiWndGetStickyKeys() & GDI_STICKYKEYS_HOTKEY);
}
