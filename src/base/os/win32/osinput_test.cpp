/*
 * Drives the input layer through a window of the test's own and checks the records, the queue and
 * the mouse state that result. The fixture makes that window, and its procedure passes messages on
 * to OsInputWindowMsg; Send calls the same function directly, and Convert and Drain read the queue
 * back through OsInputGetRecord. Window system, queue, mouse state and keyboard layout are global,
 * so the fixture resets them before and after each test. Several tests rely on messages taking
 * effect when they are read or dropped, so the order of sends, reads and frame ends matters. The
 * death tests stand outside the fixture and check the fatal assertions.
 */
#include "base/os/win32/osinput.h"

#include "base/os/win32/osinputint.h"
#include "base/rtl/exeheap.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/osinputqueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Zero would not do here, because OS_INPUT_CHAR is record type 0.
constexpr uint32_t NONE = 0xFFFFFFFF; // no record expected

// Builds the lParam of a key message: repeat count 1 in the low bits, the scan code from bit 16,
// then the extended and previously-down bits. Scan 0x1E with neither bit gives 0x001E0001.
uint32_t KeyLParam(uint32_t scan, bool extended, bool wasDown = false) {
    return 1 | (scan << 16) | (extended ? OS_KEY_EXTENDED_BIT : 0) |
           (wasDown ? OS_KEY_PREVIOUS_BIT : 0);
}

// Packs x into the low word and y into the high word. Going through 16 bits keeps the sign bits of
// a negative x out of y's half: Point(-5, 7) is 0x0007FFFB.
uint32_t Point(int x, int y) {
    return (uint32_t(uint16_t(int16_t(y))) << 16) | uint16_t(int16_t(x));
}

// Counts the WM_DESTROY messages that reach DeviceProc, so a test can tell one destruction from
// two.
unsigned s_destroyed = 0;
uint32_t s_fpuChange = 0; // when nonzero, the window procedure sets this precision

// The device window's procedure: every message goes to the input layer.
intptr_t DeviceProc(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    if (message == WM_DESTROY)
        ++s_destroyed;
    // Stands in for a window procedure that disturbs the precision bits;
    // PumpKeepsTheFloatingPointPrecision uses it to see whether the pump restores them.
    if (s_fpuChange)
        OsFpuSetPrecision(s_fpuChange);
    return OsInputWindowMsg(window, message, wParam, lParam);
}

class OsInput : public ::testing::Test {
protected:
    void SetUp() override {
        OsWinReset();
        OsInputReset();
        OsKeyResetLayout();
        // Cleared before the window is created, so that counts and precision changes of an earlier
        // test cannot reach this one.
        s_destroyed = 0;
        s_fpuChange = 0;
        // The client area starts at screen (100, 50) and is 640 by 480. The expected wheel and
        // relative-mode positions are worked out from these numbers, so a change here changes them
        // too.
        m_window = OsWinCreate(DeviceProc, {100, 50, 740, 530});
    }
    void TearDown() override {
        // Relative mode ends while the window system still has its state, since ending it moves
        // and shows the pointer. It runs even when a test stopped at a failed ASSERT with the mode
        // on.
        OsInputEndRelativeMouse();
        OsWinReset();
        OsInputReset();
        OsKeyResetLayout();
    }

    void Send(uint32_t message, uint32_t wParam, uint32_t lParam) {
        OsInputWindowMsg(m_window, message, wParam, lParam);
    }

    // The one record the message gives, or type NONE.
    OsInputRecord Convert(uint32_t message, uint32_t wParam, uint32_t lParam) {
        // The read starts at the oldest queued message, not at the one just sent, so a record left
        // over from earlier would be returned instead. Tests that set the focus therefore call
        // Drain first.
        Send(message, wParam, lParam);
        OsInputRecord record;
        // OsInputGetRecord passes over messages that give no record, so a false result also means
        // the queue was read to its end. With NONE, the type is the one field worth comparing.
        if (!OsInputGetRecord(&record))
            record.type = NONE;
        return record;
    }

    // Reads until no message gives a record, which also empties the queue. A close request read on
    // the way destroys its window.
    std::vector<OsInputRecord> Drain() {
        std::vector<OsInputRecord> records;
        OsInputRecord record;
        while (OsInputGetRecord(&record))
            records.push_back(record);
        return records;
    }

    uint32_t m_window = 0;
};

} // namespace

// The scan code and the extended bit select the key, so the same virtual key can give different
// codes: 0x24 at scan 0x47 is keypad 7 (102) without the extended bit and Home (24) with it. Print
// Screen is the row that goes by its virtual key. Alt+Enter and Alt+F4 give no key-down, yet their
// releases still give a key-up, so a reader can see an up without a down.
TEST_F(OsInput, KeyMessagesGiveKeysByPosition) {
    struct Case {
        const char* what;
        uint32_t message;
        uint32_t vk;
        uint32_t scan;
        bool extended;
        uint32_t type;
        uint32_t key;
    } cases[] = {
        {"keypad 7 with Num Lock", WM_KEYDOWN, 0x67, 0x47, false, OS_INPUT_KEY_DOWN, 102},
        {"keypad 7 without Num Lock", WM_KEYDOWN, 0x24, 0x47, false, OS_INPUT_KEY_DOWN, 102},
        {"grey Home", WM_KEYDOWN, 0x24, 0x47, true, OS_INPUT_KEY_DOWN, 24},
        {"keypad . without Num Lock", WM_KEYUP, 0x2E, 0x53, false, OS_INPUT_KEY_UP, 92},
        {"grey Delete", WM_KEYUP, 0x2E, 0x53, true, OS_INPUT_KEY_UP, 19},
        {"left Ctrl", WM_KEYDOWN, 0x11, 0x1D, false, OS_INPUT_KEY_DOWN, 1},
        {"right Ctrl", WM_KEYDOWN, 0x11, 0x1D, true, OS_INPUT_KEY_DOWN, 115},
        {"left Shift", WM_KEYDOWN, 0x10, 0x2A, false, OS_INPUT_KEY_DOWN, 2},
        {"right Shift", WM_KEYDOWN, 0x10, 0x36, false, OS_INPUT_KEY_DOWN, 2},
        {"left Alt", WM_SYSKEYDOWN, 0x12, 0x38, false, OS_INPUT_KEY_DOWN, 0},
        {"right Alt", WM_SYSKEYDOWN, 0x12, 0x38, true, OS_INPUT_KEY_DOWN, 114},
        {"Enter", WM_KEYDOWN, 0x0D, 0x1C, false, OS_INPUT_KEY_DOWN, 20},
        {"keypad Enter", WM_KEYDOWN, 0x0D, 0x1C, true, OS_INPUT_KEY_DOWN, 105},
        {"slash", WM_KEYDOWN, 0xBF, 0x35, false, OS_INPUT_KEY_DOWN, 15},
        {"keypad slash", WM_KEYDOWN, 0x6F, 0x35, true, OS_INPUT_KEY_DOWN, 93},
        {"Num Lock", WM_KEYDOWN, 0x90, 0x45, true, OS_INPUT_KEY_DOWN, 11},
        {"keypad Clear", WM_KEYDOWN, 0x0C, 0x4C, false, OS_INPUT_KEY_DOWN, 100},
        {"F12", WM_KEYUP, 0x7B, 0x58, false, OS_INPUT_KEY_UP, 43},
        {"Print Screen by its virtual key", WM_KEYUP, VK_SNAPSHOT, 0x37, true, OS_INPUT_KEY_UP, 16},
        {"Kana", WM_KEYDOWN, 0x15, 0x70, false, OS_INPUT_KEY_DOWN, 112},
        {"Windows key", WM_KEYDOWN, 0x5B, 0x5B, true, OS_INPUT_KEY_DOWN, KEY_UNKNOWN},
        {"Windows key up", WM_KEYUP, 0x5B, 0x5B, true, OS_INPUT_KEY_UP, KEY_UNKNOWN},
        {"no scan code", WM_KEYDOWN, 0xFF, 0x00, false, OS_INPUT_KEY_DOWN, KEY_UNKNOWN},
        {"Alt+Enter", WM_SYSKEYDOWN, 0x0D, 0x1C, false, NONE, 0},
        {"Alt+F4", WM_SYSKEYDOWN, 0x73, 0x3E, false, NONE, 0},
        {"Alt+Enter release", WM_SYSKEYUP, 0x0D, 0x1C, false, OS_INPUT_KEY_UP, 20},
        {"Alt+F4 release", WM_SYSKEYUP, 0x73, 0x3E, false, OS_INPUT_KEY_UP, 35},
        {"Alt+keypad Enter", WM_SYSKEYDOWN, 0x0D, 0x1C, true, OS_INPUT_KEY_DOWN, 105},
        {"input method composing", WM_KEYDOWN, VK_PROCESSKEY, 0x1E, false, NONE, 0},
        {"input method composing, up", WM_KEYUP, VK_PROCESSKEY, 0x1E, false, NONE, 0},
    };
    // The previously-down bit is left clear in each row, which is why the expected flag is 0
    // throughout.
    for (const Case& c : cases) {
        OsInputRecord record = Convert(c.message, c.vk, KeyLParam(c.scan, c.extended));
        EXPECT_EQ(record.type, c.type) << c.what;
        if (c.type != NONE) {
            EXPECT_EQ(record.value, c.key) << c.what;
            EXPECT_EQ(record.flag, 0u) << c.what;
        }
    }
}

TEST_F(OsInput, KeysKeepTheirPositionOnAnotherLayout) {
    // On a German keyboard the key at the US Y position sends the virtual key Z.
    OsKeySetLayoutRow(0x15, 'Z', u'Z');
    // Scan 0x2C is the US Z position, so the two rows swap the letters. The fixture's layout reset
    // undoes this for the next test.
    OsKeySetLayoutRow(0x2C, 'Y', u'Y');
    OsInputRecord record = Convert(WM_KEYDOWN, 'Z', KeyLParam(0x15, false));
    // 89 is 'Y', the letter the US layout has at this position, although the message carried the
    // virtual key 'Z'.
    EXPECT_EQ(record.value, 89u);
    EXPECT_EQ(OsInputKeyToChar(89), u'Z') << "the Y key prints Z on this layout";
    EXPECT_EQ(OsInputKeyToChar(90), u'Y');
}

// The flag comes from the previously-down bit of lParam, and character messages carry that bit
// just as key messages do.
TEST_F(OsInput, RepeatedKeysAndCharactersCarryTheRepeatFlag) {
    OsInputRecord record = Convert(WM_KEYDOWN, 'A', KeyLParam(0x1E, false, true));
    EXPECT_EQ(record.type, uint32_t(OS_INPUT_KEY_DOWN));
    EXPECT_EQ(record.flag, OS_INPUT_FLAG_REPEAT);
    record = Convert(WM_CHAR, 'a', KeyLParam(0x1E, false, true));
    EXPECT_EQ(record.type, uint32_t(OS_INPUT_CHAR));
    EXPECT_EQ(record.flag, OS_INPUT_FLAG_REPEAT);
}

// Units below 32 and the unit 127 are dropped, while 128 already passes. Characters from the input
// method follow the same rule but keep a record type of their own.
TEST_F(OsInput, CharactersSkipControlCodes) {
    struct Case {
        uint32_t message;
        uint32_t unit;
        uint32_t type;
    } cases[] = {
        {WM_CHAR, 'a', OS_INPUT_CHAR},
        {WM_CHAR, ' ', OS_INPUT_CHAR},
        {WM_CHAR, 0x4E2D, OS_INPUT_CHAR},
        {WM_CHAR, 31, NONE},
        {WM_CHAR, 0x08, NONE},
        {WM_CHAR, 127, NONE},
        {WM_CHAR, 128, OS_INPUT_CHAR},
        {OS_MSG_IME_CHAR, 'x', OS_INPUT_IME_CHAR},
        {OS_MSG_IME_CHAR, 0x0D, NONE},
        {OS_MSG_IME_CHAR, 127, NONE},
    };
    for (const Case& c : cases) {
        OsInputRecord record = Convert(c.message, c.unit, 1);
        EXPECT_EQ(record.type, c.type) << "unit " << c.unit;
        if (c.type != NONE) {
            EXPECT_EQ(record.value, c.unit);
        }
    }
}

// Some values are passed on and some are reduced: WM_ACTIVATEAPP hands its 5 through, while
// WM_ACTIVATE gives 1 for 2, and 0 for 0x10000, whose low word is zero. Sizes are read as unsigned
// words and positions as signed ones, so a width of 40000 stays 40000 where a signed reading would
// give -25536.
TEST_F(OsInput, WindowMessagesGiveTheirRecords) {
    struct Case {
        const char* what;
        uint32_t message;
        uint32_t wParam;
        uint32_t lParam;
        uint32_t type;
        int32_t x;
        int32_t y;
        uint32_t value;
    } cases[] = {
        {"device arrival", WM_DEVICECHANGE, 0x8000, 0, OS_INPUT_DEVICE_CHANGE, 0, 0, 1},
        {"device removed", WM_DEVICECHANGE, 0x8004, 0, OS_INPUT_DEVICE_CHANGE, 0, 0, 0},
        {"other device change", WM_DEVICECHANGE, 0x0007, 0, NONE, 0, 0, 0},
        {"frame presented", OS_MSG_FRAME_PRESENTED, 0, 0, OS_INPUT_FRAME_PRESENTED, 0, 0, 0},
        {"device reset", OS_MSG_DEVICE_RESET, 0, 0, OS_INPUT_DEVICE_RESET, 0, 0, 0},
        {"focus lost", WM_KILLFOCUS, 0, 0, OS_INPUT_KILL_FOCUS, 0, 0, 0},
        {"focus gained", WM_SETFOCUS, 0, 0, OS_INPUT_SET_FOCUS, 0, 0, 0},
        {"pointer left", WM_MOUSELEAVE, 0, 0, OS_INPUT_MOUSE_LEAVE, 0, 0, 0},
        {"moved", WM_MOVE, 0, Point(-5, 7), OS_INPUT_WINDOW_MOVE, -5, 7, 0},
        {"application activated", WM_ACTIVATEAPP, 5, 0, OS_INPUT_ACTIVATE_APP, 0, 0, 5},
        {"application deactivated", WM_ACTIVATEAPP, 0, 0, OS_INPUT_ACTIVATE_APP, 0, 0, 0},
        {"activated", WM_ACTIVATE, 2, 0, OS_INPUT_ACTIVATE, 0, 0, 1},
        {"deactivated while minimised", WM_ACTIVATE, 0x10000, 0, OS_INPUT_ACTIVATE, 0, 0, 0},
        {"sized", WM_SIZE, 0, (600u << 16) | 40000u, OS_INPUT_SIZE, 40000, 600, 0},
        {"timer", WM_TIMER, 1, 0, OS_INPUT_TIMER, 0, 0, 0},
        {"unknown message", 0x0400, 1, 2, NONE, 0, 0, 0},
        {"language change, no input method", WM_INPUTLANGCHANGE, 0, 0x0409, NONE, 0, 0, 0},
        {"input method private", 0x8005, 0, 0, NONE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        OsInputRecord record = Convert(c.message, c.wParam, c.lParam);
        EXPECT_EQ(record.type, c.type) << c.what;
        // Without a record there is nothing to compare in the other fields.
        if (c.type == NONE)
            continue;
        EXPECT_EQ(record.x, c.x) << c.what;
        EXPECT_EQ(record.y, c.y) << c.what;
        EXPECT_EQ(record.value, c.value) << c.what;
        EXPECT_EQ(record.flag, 0u) << c.what;
        EXPECT_EQ(record.payload, nullptr) << c.what;
    }
}

// The rows form one sequence, and each starts with the buttons the row before left down, so they
// cannot be reordered freely. The capture is held from the first button down to the last button
// up: after left down and right down, left up keeps it and right up releases it. The extra buttons
// come in the high word of wParam, where 1 gives button 3 and 2 gives button 4.
TEST_F(OsInput, ButtonsGiveRecordsAndHoldTheCapture) {
    struct Case {
        const char* what;
        uint32_t message;
        uint32_t wParam;
        uint32_t type;
        uint32_t button;
        uint32_t flag;
        uint32_t capture; // 1: this window holds the capture afterwards
    } cases[] = {
        {"left down", WM_LBUTTONDOWN, 0, OS_INPUT_MOUSE_DOWN, 0, 0, 1},
        {"right down", WM_RBUTTONDOWN, 0, OS_INPUT_MOUSE_DOWN, 2, 0, 1},
        {"left up keeps the capture", WM_LBUTTONUP, 0, OS_INPUT_MOUSE_UP, 0, 0, 1},
        {"right up releases it", WM_RBUTTONUP, 0, OS_INPUT_MOUSE_UP, 2, 0, 0},
        {"middle double-click", WM_MBUTTONDBLCLK, 0, OS_INPUT_MOUSE_DOWN, 1, 1, 1},
        {"middle up", WM_MBUTTONUP, 0, OS_INPUT_MOUSE_UP, 1, 0, 0},
        {"left double-click", WM_LBUTTONDBLCLK, 0, OS_INPUT_MOUSE_DOWN, 0, 1, 1},
        {"left up", WM_LBUTTONUP, 0, OS_INPUT_MOUSE_UP, 0, 0, 0},
        {"right double-click", WM_RBUTTONDBLCLK, 0, OS_INPUT_MOUSE_DOWN, 2, 1, 1},
        {"right up", WM_RBUTTONUP, 0, OS_INPUT_MOUSE_UP, 2, 0, 0},
        {"first extra down", WM_XBUTTONDOWN, 1u << 16, OS_INPUT_MOUSE_DOWN, 3, 0, 1},
        {"second extra double-click", WM_XBUTTONDBLCLK, 2u << 16, OS_INPUT_MOUSE_DOWN, 4, 1, 1},
        {"first extra up", WM_XBUTTONUP, 1u << 16, OS_INPUT_MOUSE_UP, 3, 0, 1},
        {"second extra up", WM_XBUTTONUP, 2u << 16, OS_INPUT_MOUSE_UP, 4, 0, 0},
    };
    // The position changes with each row and starts negative, so a stale or unsigned coordinate
    // would show. The first row uses (-3, -6), the second (4, 8).
    int x = -3;
    for (const Case& c : cases) {
        OsInputRecord record = Convert(c.message, c.wParam, Point(x, 2 * x));
        EXPECT_EQ(record.type, c.type) << c.what;
        EXPECT_EQ(record.value, c.button) << c.what;
        EXPECT_EQ(record.flag, c.flag) << c.what;
        EXPECT_EQ(record.x, x) << c.what;
        EXPECT_EQ(record.y, 2 * x) << c.what;
        EXPECT_EQ(OsWinGetCapture(), c.capture ? m_window : 0u) << c.what;
        x += 7;
    }
    // The ups match the downs over the whole table, so the button mask must end empty.
    EXPECT_EQ(OsInputGetMouse().buttons, 0u);
    // The capture release told the window; with no button down that gives nothing.
    EXPECT_TRUE(Drain().empty());
}

// A lost capture clears the whole button mask at once. Two buttons are down here, yet one record
// is expected, and a further WM_CAPTURECHANGED finds no button and gives nothing.
TEST_F(OsInput, LosingTheCaptureWhileAButtonIsDownGivesOneRecord) {
    EXPECT_EQ(Convert(WM_CAPTURECHANGED, 0, 0).type, NONE) << "no button down";

    Convert(WM_LBUTTONDOWN, 0, Point(1, 1));
    Convert(WM_RBUTTONDOWN, 0, Point(1, 1));
    // Another window takes the capture; the window system tells ours.
    uint32_t other = OsWinCreate(DeviceProc, {0, 0, 10, 10});
    // Taking the capture for another window makes the window system send WM_CAPTURECHANGED to
    // ours, so the message comes by the real route and not through Send.
    OsWinSetCapture(other);
    std::vector<OsInputRecord> records = Drain();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, uint32_t(OS_INPUT_CAPTURE_LOST));
    EXPECT_EQ(OsInputGetMouse().buttons, 0u);
    EXPECT_EQ(Convert(WM_CAPTURECHANGED, 0, 0).type, NONE) << "the mask was emptied";
}

// The window system reports a leave once per request, so the tracking flag must be cleared by the
// leave and set again by the next move. If it stayed set, later leaves would go unreported.
TEST_F(OsInput, MouseMovesAskForTheLeaveNotificationOnce) {
    OsInputRecord record = Convert(WM_MOUSEMOVE, 0, Point(-20, 300));
    EXPECT_EQ(record.type, uint32_t(OS_INPUT_MOUSE_MOVE));
    EXPECT_EQ(record.x, -20);
    EXPECT_EQ(record.y, 300);
    EXPECT_TRUE(OsInputGetMouse().tracking);

    OsWinPointerLeft(m_window);
    OsWindowMsg msg;
    // The leave notification waits in the window system's own queue, so it has to be fetched and
    // dispatched before the input layer can see it.
    ASSERT_EQ(OsWinGetMessage(&msg), 1);
    OsWinDispatchMessage(&msg);
    EXPECT_EQ(Drain()[0].type, uint32_t(OS_INPUT_MOUSE_LEAVE));
    EXPECT_FALSE(OsInputGetMouse().tracking);
    Convert(WM_MOUSEMOVE, 0, Point(1, 1));
    EXPECT_TRUE(OsInputGetMouse().tracking) << "asked again after the leave";
}

TEST_F(OsInput, RelativeModeReportsMovementAndPutsThePointerBack) {
    // Relative mode needs a focus window. Setting the focus can queue messages of its own, which
    // Drain removes so that Convert later returns the move.
    OsWinSetFocus(m_window);
    Drain();
    // This is the position OsInputEndRelativeMouse has to bring back at the end.
    OsWinSetCursorPos(300, 200);

    ASSERT_TRUE(OsInputBeginRelativeMouse());
    EXPECT_TRUE(OsInputGetMouse().relative);
    // The show call returns the new display count. Hiding once took it from 0 to -1, so showing
    // gives 0; the next line hides the pointer again to leave the count as it was.
    EXPECT_EQ(OsWinShowCursor(true), 0) << "the pointer was hidden once";
    OsWinShowCursor(false);
    OsPoint cursor;
    OsWinGetCursorPos(&cursor);
    // The client centre is used as a screen position as it stands.
    EXPECT_EQ(cursor.x, 320);
    EXPECT_EQ(cursor.y, 240);
    EXPECT_TRUE(OsInputBeginRelativeMouse()) << "already on";

    // Client (230, 195) is screen (330, 245): ten right and five down of the centre.
    OsInputRecord record = Convert(WM_MOUSEMOVE, 0, Point(230, 195));
    EXPECT_EQ(record.type, uint32_t(OS_INPUT_MOUSE_MOVE));
    EXPECT_EQ(record.x, 10);
    EXPECT_EQ(record.y, 5);
    // Moves the pointer away from the centre, so that the check after the next move can tell
    // whether that move put it back.
    OsWinSetCursorPos(0, 0);
    record = Convert(WM_MOUSEMOVE, 0, Point(200, 180));
    // Client (200, 180) is screen (300, 230), twenty left and ten up of (320, 240). Each distance
    // is measured from the centre and not from the previous move.
    EXPECT_EQ(record.x, -20);
    EXPECT_EQ(record.y, -10);
    OsWinGetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 320) << "re-centred after every move";

    OsInputEndRelativeMouse();
    EXPECT_FALSE(OsInputGetMouse().relative);
    OsWinGetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 300);
    EXPECT_EQ(cursor.y, 200);
    // The count is 0 once the mode has ended, so one hide gives -1. The show that follows restores
    // 0 before the second end is tried.
    EXPECT_EQ(OsWinShowCursor(false), -1) << "shown again";
    OsWinShowCursor(true);
    OsInputEndRelativeMouse();
    EXPECT_EQ(OsWinShowCursor(false), -1) << "a second end changes nothing";
}

TEST_F(OsInput, RelativeModeNeedsAFocusWindow) {
    EXPECT_FALSE(OsInputBeginRelativeMouse());
    EXPECT_FALSE(OsInputGetMouse().relative);
    // A count of -1 after one hide means the failed begin had not hidden the pointer itself.
    EXPECT_EQ(OsWinShowCursor(false), -1) << "the pointer stayed visible";
}

TEST_F(OsInput, FailedPositionConversionsDropTheMessage) {
    OsWinSetFocus(m_window);
    // The mode must be on for the move to need a conversion: in normal mode its client position is
    // reported as it comes, while relative mode needs the screen position.
    ASSERT_TRUE(OsInputBeginRelativeMouse());
    Drain();
    uint32_t gone = OsWinCreate(nullptr, {0, 0, 1, 1});
    // The handle now names no window, so neither the move's client-to-screen nor the wheel's
    // screen-to-client conversion can succeed.
    OsWinDestroy(gone);
    OsInputWindowMsg(gone, WM_MOUSEMOVE, 0, Point(1, 1));
    OsInputWindowMsg(gone, WM_MOUSEWHEEL, 120u << 16, Point(1, 1));
    EXPECT_TRUE(Drain().empty());
}

// Wheel messages carry screen positions, unlike the button messages. Screen (150, 80) less the
// client origin (100, 50) gives (50, 30).
TEST_F(OsInput, WheelPositionsArriveInClientCoordinates) {
    // The delta is the signed high word of wParam: -240 shifted up is 0xFF100000, and its high
    // word 0xFF10 reads back as -240.
    OsInputRecord record = Convert(WM_MOUSEWHEEL, uint32_t(-240) << 16, Point(150, 80));
    EXPECT_EQ(record.type, uint32_t(OS_INPUT_MOUSE_WHEEL));
    EXPECT_EQ(record.x, 50);
    EXPECT_EQ(record.y, 30);
    EXPECT_EQ(int32_t(record.value), -240);
    record = Convert(WM_MOUSEWHEEL, 120u << 16, Point(-100, 40));
    EXPECT_EQ(record.x, -200);
    EXPECT_EQ(int32_t(record.value), 120);
}

TEST_F(OsInput, ReadingToTheEndEmptiesTheQueue) {
    Send(WM_CLOSE, 0, 0);
    Send(WM_TIMER, 0, 0);
    Send(0x0400, 0, 0);
    COsInputQueue& queue = OsInputGetQueue();
    // The mark is the byte offset of the queued close request, here the very first record; -1
    // means there is none.
    EXPECT_EQ(queue.CloseMark(), 0);
    OsInputRecord record;
    ASSERT_TRUE(OsInputGetRecord(&record)) << "the close gives nothing, the timer a record";
    EXPECT_EQ(record.type, uint32_t(OS_INPUT_TIMER));
    EXPECT_FALSE(OsWinIsWindow(m_window)) << "reading the close destroyed the window";
    EXPECT_EQ(s_destroyed, 1u);
    // The unknown message is still unread, and so is the WM_DESTROY that the window's procedure
    // queued during the first read.
    EXPECT_NE(queue.Bytes(), 0u);
    // This read passes both remaining messages without finding a record. Reaching the end is what
    // resets the size, the read position and the close mark.
    EXPECT_FALSE(OsInputGetRecord(&record));
    EXPECT_EQ(queue.Bytes(), 0u);
    EXPECT_EQ(queue.ReadPosition(), 0u);
    EXPECT_EQ(queue.CloseMark(), -1);
}

// A frame end drops what was already queued two frame ends before it. The first timer precedes the
// first frame end and goes at the third; the second timer goes at the fourth.
TEST_F(OsInput, UnreadMessagesAreDroppedTwoFrameEndsLater) {
    Send(WM_TIMER, 1, 0);
    OsInputFrameEnd(m_window);
    Send(WM_TIMER, 2, 0);
    OsInputFrameEnd(m_window);
    EXPECT_EQ(OsInputGetQueue().Bytes(), 2 * sizeof(OsInputMsg)) << "nothing is old enough yet";
    OsInputFrameEnd(m_window);
    EXPECT_EQ(OsInputGetQueue().Bytes(), sizeof(OsInputMsg)) << "the first message is dropped";
    OsInputFrameEnd(m_window);
    EXPECT_EQ(OsInputGetQueue().Bytes(), 0u);
    EXPECT_TRUE(OsWinIsWindow(m_window));
}

TEST_F(OsInput, DroppedMessagesFreeTheirPayloads) {
    // The leak checker of the test build reports the block if the drop forgets it.
    OsInputMsg msg = {m_window, WM_TIMER, 1, 0, 0};
    // OsInputWindowMsg takes no payload, so the message is built by hand and posted. From then on
    // the queue owns the block, and the test must not free it.
    msg.payload = reinterpret_cast<uintptr_t>(MEMALLOC(64, 0));
    OsInputPostMsg(&msg);
    OsInputFrameEnd(m_window);
    OsInputFrameEnd(m_window);
    OsInputFrameEnd(m_window);
    EXPECT_EQ(OsInputGetQueue().Bytes(), 0u);
}

// A frame end removes messages already read whatever their age. One of three timers was read, so
// two records remain and the read position moves back to 0.
TEST_F(OsInput, FrameEndCutsWhatWasRead) {
    Send(WM_TIMER, 1, 0);
    Send(WM_TIMER, 2, 0);
    Send(WM_TIMER, 3, 0);
    OsInputRecord record;
    ASSERT_TRUE(OsInputGetRecord(&record));
    OsInputFrameEnd(m_window);
    COsInputQueue& queue = OsInputGetQueue();
    EXPECT_EQ(queue.Bytes(), 2 * sizeof(OsInputMsg));
    EXPECT_EQ(queue.ReadPosition(), 0u);
    std::vector<OsInputRecord> records = Drain();
    EXPECT_EQ(records.size(), 2u) << "the unread messages are still there";
}

TEST_F(OsInput, AnUnreadCloseClosesTheWindowWhenItIsDropped) {
    const int record = int(sizeof(OsInputMsg));
    Send(WM_TIMER, 1, 0);
    OsInputFrameEnd(m_window);
    Send(WM_TIMER, 2, 0);
    Send(WM_CLOSE, 0, 0);
    // Two timers lie in front of the close, so its offset is two records.
    EXPECT_EQ(OsInputGetQueue().CloseMark(), 2 * record);
    OsInputFrameEnd(m_window);
    OsInputFrameEnd(m_window); // drops the first timer; the close moves down
    EXPECT_TRUE(OsWinIsWindow(m_window));
    // Cutting one record from the front moves the rest down, and the mark must move with it or it
    // would point at the wrong message.
    EXPECT_EQ(OsInputGetQueue().CloseMark(), record);
    OsInputFrameEnd(m_window); // drops the second timer and the close
    EXPECT_FALSE(OsWinIsWindow(m_window));
    EXPECT_EQ(s_destroyed, 1u);
    EXPECT_EQ(OsInputGetQueue().CloseMark(), -1);
    EXPECT_EQ(OsInputGetQueue().Bytes(), unsigned(record)) << "only WM_DESTROY is left";
    EXPECT_TRUE(Drain().empty());
}

// The third frame end cuts one record, the first timer, and the close sits exactly at that offset.
// The window closes although the close message itself stays queued, so the mark must be cleared
// and a later read must not destroy the window again.
TEST_F(OsInput, ACloseRightAtTheCutAlsoClosesTheWindow) {
    Send(WM_TIMER, 1, 0);
    OsInputFrameEnd(m_window);
    Send(WM_CLOSE, 0, 0); // first message after the frame end: the cut will fall on it
    OsInputFrameEnd(m_window);
    EXPECT_TRUE(OsWinIsWindow(m_window));
    OsInputFrameEnd(m_window);
    EXPECT_FALSE(OsWinIsWindow(m_window));
    EXPECT_EQ(OsInputGetQueue().CloseMark(), -1);
    EXPECT_TRUE(Drain().empty()) << "reading the close later gives nothing";
    EXPECT_EQ(s_destroyed, 1u);
}

TEST_F(OsInput, PumpDispatchesAndReportsQuit) {
    // Starts as true to show that the pump writes the flag even when no message waits.
    bool quit = true;
    EXPECT_FALSE(OsInputPumpMsg(&quit));
    EXPECT_FALSE(quit);

    OsWinPostMessage(m_window, WM_KEYDOWN, 'A', KeyLParam(0x1E, false));
    OsWinPostQuitMessage(0);
    // One message is handled per step: the key press first, then the quit, which is the step that
    // sets the flag.
    ASSERT_TRUE(OsInputPumpMsg(&quit));
    EXPECT_FALSE(quit);
    ASSERT_TRUE(OsInputPumpMsg(&quit));
    EXPECT_TRUE(quit);
    EXPECT_FALSE(OsInputPumpMsg(&quit));

    std::vector<OsInputRecord> records = Drain();
    // The quit message adds nothing to the input queue; the key press is its sole record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, uint32_t(OS_INPUT_KEY_DOWN));
    EXPECT_EQ(records[0].value, 65u);
}

TEST_F(OsInput, PumpKeepsTheFloatingPointPrecision) {
    uint32_t saved = OsFpuGetPrecision();
    // Picks a precision different from the current one, so the later check cannot pass just
    // because nothing was changed.
    uint32_t other = saved == 0x200 ? 0x300 : 0x200;
    s_fpuChange = other == 0x200 ? 0x300 : 0x200; // the procedure sets a third value
    OsFpuSetPrecision(other);
    // Dispatching this message runs DeviceProc, which changes the precision in the middle of the
    // pump step.
    OsWinPostMessage(m_window, WM_TIMER, 0, 0);
    bool quit;
    ASSERT_TRUE(OsInputPumpMsg(&quit));
    EXPECT_EQ(OsFpuGetPrecision(), other);
    s_fpuChange = 0;

    EXPECT_EQ(OsFpuSetPrecision(0), other);
    EXPECT_EQ(OsFpuGetPrecision(), 0u);
    // Besides checking the mask, this puts back the precision the test started with. The control
    // word outlives the fixture, which does not reset it.
    EXPECT_EQ(OsFpuSetPrecision(saved | 0x1000), 0u) << "bits outside the field are ignored";
    EXPECT_EQ(OsFpuGetPrecision(), saved);
}

TEST_F(OsInput, PageKeysArriveAsKeyDowns) {
    // The page keys are sent to the focus window, so without this they would not reach the test's
    // procedure.
    OsWinSetFocus(m_window);
    Drain();
    OsInputSendPageDown();
    OsInputSendPageUp();
    bool quit;
    // Pumps until nothing waits, since the presses pass through the window system before they are
    // queued as input.
    while (OsInputPumpMsg(&quit)) {
    }
    std::vector<OsInputRecord> records = Drain();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, uint32_t(OS_INPUT_KEY_DOWN));
    EXPECT_EQ(records[0].value, 26u);
    EXPECT_EQ(records[1].type, uint32_t(OS_INPUT_KEY_DOWN));
    EXPECT_EQ(records[1].value, 27u);
}

// Each query accepts its own small set of engine codes, and the table covers the five that
// OsInputIsKeyDownAsync takes. Caps Lock is tested through its toggled state, not by holding the
// key down.
TEST_F(OsInput, KeyStateQueries) {
    struct Case {
        unsigned key;
        uint32_t vk;
    } cases[] = {{0, VK_MENU}, {1, VK_CONTROL}, {2, VK_SHIFT}, {21, VK_SPACE}, {30, VK_RIGHT}};
    for (const Case& c : cases) {
        EXPECT_FALSE(OsInputIsKeyDownAsync(c.key)) << "key " << c.key;
        OsWinSetKeyDown(c.vk, true);
        EXPECT_TRUE(OsInputIsKeyDownAsync(c.key)) << "key " << c.key;
        OsWinSetKeyDown(c.vk, false);
    }
    EXPECT_FALSE(OsInputIsShiftDown(2));
    OsWinSetKeyDown(VK_SHIFT, true);
    EXPECT_TRUE(OsInputIsShiftDown(2));
    EXPECT_FALSE(OsInputIsCapsLockOn(5));
    OsWinSetKeyToggled(VK_CAPITAL, true);
    EXPECT_TRUE(OsInputIsCapsLockOn(5));
}

// Letters come back as capitals although no Shift is involved, and keypad operators give their
// sign. Keys that print nothing, such as Shift (2) and Home (24), and an unknown key give 0.
TEST_F(OsInput, KeyToCharShowsTheUnshiftedCharacter) {
    struct Case {
        unsigned key;
        char16_t ch;
    } cases[] = {
        {65, u'A'}, {90, u'Z'}, {48, u'0'}, {17, u'`'}, {14, u';'}, {21, u' '}, {91, u'+'},
        {94, u'*'}, {93, u'/'}, {2, 0},     {24, 0},    {16, 0},    {44, 0},    {KEY_UNKNOWN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsInputKeyToChar(c.key), c.ch) << "key " << c.key;
}

// Each statement runs in a child process that must exit with code 1 and print the given text, so
// the test process itself goes on. A code valid for one query is still fatal in another: 2 is
// accepted for Shift but not for Caps Lock.
TEST(OsInputDeathTest, ProgrammingErrorsAreFatal) {
    EXPECT_EXIT(OsInputGetRecord(nullptr), ::testing::ExitedWithCode(1), "osMsg");
    EXPECT_EXIT(OsInputIsKeyDownAsync(3), ::testing::ExitedWithCode(1),
                "No valid case for switch variable 'key'");
    EXPECT_EXIT(OsInputIsShiftDown(0), ::testing::ExitedWithCode(1),
                "No valid case for switch variable 'key'");
    EXPECT_EXIT(OsInputIsCapsLockOn(2), ::testing::ExitedWithCode(1),
                "No valid case for switch variable 'key'");
}

// A queue takes its record size from the first write and holds every later write and read to it,
// because its contents are plain bytes with no length of their own. A size of 0 is refused at
// once.
TEST(OsInputDeathTest, QueueRecordSizeIsFixedByTheFirstWrite) {
    // 24 bytes is the largest size used below, so the calls with 20 stay inside the array too.
    uint8_t record[24] = {};
    EXPECT_EXIT(
        {
            COsInputQueue queue;
            queue.Write(record, 0, false);
        },
        ::testing::ExitedWithCode(1), "size");
    EXPECT_EXIT(
        {
            COsInputQueue queue;
            queue.Write(record, 24, false);
            queue.Write(record, 20, false);
        },
        ::testing::ExitedWithCode(1), "!m_size \\|\\| \\(size == m_size\\)");
    // The size check covers reads as well: a 20-byte read from a queue of 24-byte records would
    // leave the read position inside a record.
    EXPECT_EXIT(
        {
            COsInputQueue queue;
            queue.Write(record, 24, false);
            queue.Read(record, 20);
        },
        ::testing::ExitedWithCode(1), "!m_size \\|\\| \\(size == m_size\\)");
}
