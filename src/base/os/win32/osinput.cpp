/*
 * Queues window messages and turns them into input records when they are read. OsInputPumpMsg
 * fetches and dispatches system messages, OsInputWindowMsg passes a message through the input
 * method and queues it, and OsInputGetRecord reads the queue and translates until a message yields
 * a record. OsInputFrameEnd then drops what has stayed unread too long. The queue and the mouse
 * state live in one static InputState, so translation has side effects: it takes or releases the
 * capture, tells the input method about focus and destroys a closing window.
 */
#include "base/os/win32/osinput.h"
#include "platform/gdi/gdiwnd.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ime/imeapi.h"
#include "base/os/win32/osinputint.h"
#include "base/rtl/exeheap.h"
#include "platform/os/osfpu.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/osinputqueue.h"

#include <algorithm>
#include <cstring>

namespace {

// In bytes, as are the queue's positions and counts.
constexpr unsigned QUEUE_GROWTH = 4096;
// The precision-control field of the x87 control word, bits 8 and 9.
constexpr uint32_t FPU_PRECISION_MASK = 0x300;

// These are key numbers as OsKeyFromOsKey returns them, not virtual-key codes.
constexpr unsigned KEY_PRINT_SCREEN = 16;
constexpr unsigned INPUT_KEY_ENTER = 20;
constexpr unsigned KEY_F4 = 35;

constexpr uint32_t XBUTTON1 = 1;

struct InputState {
    COsInputQueue queue;
    OsInputMouse mouse;
};

// Built on first use, so the queue's constructor has run before anything is written to it.
InputState& GetState() {
    static InputState s_state;
    return s_state;
}

// Message coordinates are packed as signed 16-bit halves and go negative left of or above the
// origin: 0xFFF6 gives -10, where a plain mask would give 65526.
int32_t LowSigned(uint32_t word) {
    return int16_t(word & 0xFFFF);
}

int32_t HighSigned(uint32_t word) {
    return int16_t(word >> 16);
}

uint32_t RepeatFlag(uint32_t lParam) {
    return (lParam & OS_KEY_PREVIOUS_BIT) ? OS_INPUT_FLAG_REPEAT : 0;
}

// The key's position read through the US layout; Print Screen has no row and is known
// by its virtual key alone.
unsigned EngineKey(const OsInputMsg& msg) {
    if (msg.wParam == VK_SNAPSHOT)
        return KEY_PRINT_SCREEN;
    // Bits 16 to 23 of lParam hold the scan code. Scan 0x1E is read as A even where the user's
    // layout has another letter there, so key bindings follow the position.
    uint32_t osKey = OsKeyMapScanToVkUs((msg.lParam >> 16) & 0xFF);
    // The extended bit tells apart keys that share a scan code, such as the arrows and the number
    // pad.
    if (msg.lParam & OS_KEY_EXTENDED_BIT)
        osKey |= VK_EXTENDED;
    return OsKeyFromOsKey(osKey);
}

bool TranslateKey(const OsInputMsg& msg, OsInputRecord* record) {
    // The input method is composing: the key is its.
    if (msg.wParam == VK_PROCESSKEY)
        return false;
    // Only the press of Alt+Enter or Alt+F4 is held back below; its release still gives a key-up
    // record.
    unsigned key = EngineKey(msg);
    // Alt+Enter and Alt+F4 stay with the system.
    if (msg.message == WM_SYSKEYDOWN && (key == INPUT_KEY_ENTER || key == KEY_F4))
        return false;
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    record->type = down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP;
    record->value = key;
    record->flag = RepeatFlag(msg.lParam);
    return true;
}

bool TranslateChar(const OsInputMsg& msg, uint32_t type, OsInputRecord* record) {
    // Control characters, such as 8 for Backspace and 13 for Enter, and 127 give no text record;
    // those keys are seen through their key messages.
    if (msg.wParam < 32 || msg.wParam == 127)
        return false;
    record->type = type;
    record->value = msg.wParam;
    record->flag = RepeatFlag(msg.lParam);
    return true;
}

enum ButtonEvent { BUTTON_DOWN, BUTTON_DOUBLE, BUTTON_UP };

// Keeps one bit per held button and holds the capture from the first press to the last release, so
// a drag that leaves the window still reports its end. With left (0) and right (2) down the mask
// is 5; releasing left leaves 4 and the capture stays, releasing right leaves 0 and it goes.
bool TranslateButton(const OsInputMsg& msg, unsigned button, ButtonEvent event,
                     OsInputRecord* record) {
    OsInputMouse& mouse = GetState().mouse;
    if (event == BUTTON_UP) {
        // The bit is cleared before the capture is released. Releasing it brings a
        // WM_CAPTURECHANGED, which TranslateCaptureChanged ignores only when no button is down.
        mouse.buttons &= ~(1u << button);
        if (!mouse.buttons)
            OsWinReleaseCapture();
        record->type = OS_INPUT_MOUSE_UP;
    } else {
        if (!mouse.buttons)
            OsWinSetCapture(msg.window);
        mouse.buttons |= 1u << button;
        record->type = OS_INPUT_MOUSE_DOWN;
        // A double click arrives in place of the second press, so it counts as a press and only
        // the flag differs.
        record->flag = event == BUTTON_DOUBLE ? 1 : 0;
    }
    record->x = LowSigned(msg.lParam);
    record->y = HighSigned(msg.lParam);
    record->value = button;
    return true;
}

bool TranslateMouseMove(const OsInputMsg& msg, OsInputRecord* record) {
    OsInputMouse& mouse = GetState().mouse;
    // A leave notice is good for one use. WM_MOUSELEAVE clears tracking and the next move asks
    // again, as it does after a request that failed.
    if (!mouse.tracking)
        mouse.tracking = OsWinTrackMouseLeave(msg.window);
    OsPoint point = {LowSigned(msg.lParam), HighSigned(msg.lParam)};
    // In relative mode the record carries the distance from basis, which is a screen position, so
    // the point is converted first. With basis (400, 300) and the pointer at (410, 295) the record
    // holds (10, -5).
    if (mouse.relative) {
        if (!OsWinClientToScreen(msg.window, &point))
            return false;
        point.x -= mouse.basis.x;
        point.y -= mouse.basis.y;
        // The movement is already measured; a failed re-centre only costs the next one.
        OsInputCenterCursor(&mouse.basis);
    }
    record->type = OS_INPUT_MOUSE_MOVE;
    record->x = point.x;
    record->y = point.y;
    return true;
}

bool TranslateWheel(const OsInputMsg& msg, OsInputRecord* record) {
    // Unlike the other mouse messages, the wheel reports screen coordinates, so they are brought
    // into the client area here.
    OsPoint point = {LowSigned(msg.lParam), HighSigned(msg.lParam)};
    if (!OsWinScreenToClient(msg.window, &point))
        return false;
    record->type = OS_INPUT_MOUSE_WHEEL;
    record->x = point.x;
    record->y = point.y;
    // The signed turn is stored in an unsigned field: -120 becomes 0xFFFFFF88, and a reader has to
    // cast it back to a signed type.
    record->value = uint32_t(HighSigned(msg.wParam));
    return true;
}

// Gives a record only if the capture went while buttons were down. Their releases may now go to
// another window, so all of them are forgotten at once.
bool TranslateCaptureChanged(OsInputRecord* record) {
    OsInputMouse& mouse = GetState().mouse;
    if (!mouse.buttons)
        return false;
    mouse.buttons = 0;
    record->type = OS_INPUT_CAPTURE_LOST;
    return true;
}

// Returns true so that a case can fill the record and return in one step; x and y are left as the
// caller set them.
bool Give(OsInputRecord* record, uint32_t type, uint32_t value = 0) {
    record->type = type;
    record->value = value;
    return true;
}

// Being noreturn, it lets the key functions below end without a value for a key they do not know.
[[noreturn]] void NoValidKey() {
    FATAL("No valid case for switch variable 'key'");
}

} // namespace

COsInputQueue::COsInputQueue() {
    m_data.SetGrowChunk(QUEUE_GROWTH);
}

// Copies the record's bytes to the end of the buffer. The first write fixes the record size for
// the queue's life, since Reset leaves m_size alone, and later reads and writes must use the same
// size.
void COsInputQueue::Write(const void* record, unsigned size, bool markClose) {
    ASSERT(size);
    if (!m_size)
        m_size = size;
    ASSERT(!m_size || (size == m_size));
    // Taken before Grow, when the count is still the offset at which this record will start.
    unsigned position = m_data.Count();
    std::memcpy(m_data.Grow(size), record, size);
    if (markClose)
        m_closeMark = int(position);
}

bool COsInputQueue::Read(void* record, unsigned size) {
    ASSERT(size);
    ASSERT(!m_size || (size == m_size));
    // The subtraction cannot wrap, because m_read never passes the count.
    if (m_data.Count() - m_read < size)
        return false;
    std::memcpy(record, m_data.Ptr() + m_read, size);
    m_read += size;
    // Once everything is read the buffer starts over. That drops the close mark too, so a close
    // read as the last message is left to OsInputTranslate alone.
    if (m_read == m_data.Count())
        Reset();
    return true;
}

// Drops records that were read or have grown old. Two saved counts are used in turn, so each call
// cuts at the count noted two calls earlier: an unread message outlives two frame ends and goes at
// the third. The result is true when a close message was dropped and the caller must destroy the
// window.
bool COsInputQueue::FrameEnd() {
    m_selector ^= 1;
    // For example, with 24-byte records, a count of 72, m_read 24 and a saved 48, the cut is 48:
    // one read and one unread record go, and 24 bytes stay.
    unsigned cut = std::min(std::max(m_saved[m_selector], m_read), m_data.Count());
    m_saved[m_selector] = m_data.Count();
    if (!cut)
        return false;

    // Messages dropped unread still own their payload blocks.
    if (m_size == sizeof(OsInputMsg)) {
        // Starts at m_read, so only unread records have their blocks freed, and runs before the
        // Move below overwrites the pointers.
        for (unsigned pos = m_read; pos + m_size <= cut; pos += m_size) {
            OsInputMsg msg;
            std::memcpy(&msg, m_data.Ptr() + pos, sizeof(msg));
            MemFree(reinterpret_cast<void*>(msg.payload));
        }
    }

    unsigned kept = m_data.Count() - cut;
    m_data.Move(0, cut, kept);
    m_data.Shrink(kept);

    bool destroy = false;
    // A close mark beyond the cut moves down with its record. One before the cut has lost its
    // record, so the close is reported instead.
    if (m_closeMark != -1) {
        if (unsigned(m_closeMark) > cut) {
            m_closeMark -= int(cut);
        } else {
            m_closeMark = -1;
            destroy = true;
        }
    }
    // All positions shift with the bytes; the count saved a moment ago goes from 72 to 24 in the
    // example above.
    m_read = m_read > cut ? m_read - cut : 0;
    for (unsigned& saved : m_saved)
        saved = saved > cut ? saved - cut : 0;
    return destroy;
}

void COsInputQueue::Clear() {
    Reset();
}

void COsInputQueue::Reset() {
    m_data.Shrink(0);
    m_read = 0;
    m_closeMark = -1;
    m_saved[0] = 0;
    m_saved[1] = 0;
}

COsInputQueue& OsInputGetQueue() {
    return GetState().queue;
}

const OsInputMouse& OsInputGetMouse() {
    return GetState().mouse;
}

void OsInputReset() {
    InputState& state = GetState();
    state.queue.Clear();
    state.mouse = OsInputMouse();
}

// Puts the cursor at the middle of the focused window's client rectangle and stores that point in
// basis: a client area of 800 by 600 gives (400, 300). When the rectangle cannot be had, basis and
// cursor stay as they were.
bool OsInputCenterCursor(OsPoint* basis) {
    ASSERT(basis);
    OsRect rect;
    if (!OsWinGetClientRect(OsWinGetFocus(), &rect))
        return false;
    // The client centre is used as a screen position as it stands; moves are measured
    // against the same point, and the held capture delivers them wherever it lies.
    basis->x = (rect.left + rect.right) / 2;
    basis->y = (rect.top + rect.bottom) / 2;
    OsWinSetCursorPos(basis->x, basis->y);
    return true;
}

int OsInputWindowMsg(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    OsInputMsg msg = {window, message, wParam, lParam, 0};
    // The filter gets the message by pointer and runs before the copy is queued, so what it
    // changes is queued too. The message is queued whatever the filter returns.
    int handled = ImeFilterMsg(&msg);
    GetState().queue.Write(&msg, sizeof(msg), message == WM_CLOSE);
    return handled;
}

// Bypasses the input method and sets no close mark. A payload block passes to the queue, where
// FrameEnd frees it if the message is dropped unread.
int OsInputPostMsg(const OsInputMsg* msg) {
    ASSERT(msg);
    GetState().queue.Write(msg, sizeof(*msg), false);
    return 1;
}

bool OsInputGetRecord(OsInputRecord* osMsg) {
    ASSERT(osMsg);
    OsInputMsg msg;
    // Messages that give no record are skipped here, so false means that the queue is empty.
    while (GetState().queue.Read(&msg, sizeof(msg))) {
        if (OsInputTranslate(&msg, osMsg))
            return true;
    }
    return false;
}

// Must run once per message, in queue order, since the button mask and the tracking flag depend on
// what came before. A false result means no record, not a failure.
bool OsInputTranslate(const OsInputMsg* msg, OsInputRecord* osMsg) {
    ASSERT(msg);
    ASSERT(osMsg);
    *osMsg = OsInputRecord();
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return TranslateKey(*msg, osMsg);
    case WM_CHAR:
        return TranslateChar(*msg, OS_INPUT_CHAR, osMsg);
    case OS_MSG_IME_CHAR:
        return TranslateChar(*msg, OS_INPUT_IME_CHAR, osMsg);
    case WM_DEVICECHANGE:
        if (msg->wParam == OS_DEVICE_ARRIVAL)
            return Give(osMsg, OS_INPUT_DEVICE_CHANGE, 1);
        if (msg->wParam == OS_DEVICE_REMOVE_COMPLETE)
            return Give(osMsg, OS_INPUT_DEVICE_CHANGE, 0);
        return false;
    case OS_MSG_FRAME_PRESENTED:
        return Give(osMsg, OS_INPUT_FRAME_PRESENTED);
    case OS_MSG_DEVICE_RESET:
        return Give(osMsg, OS_INPUT_DEVICE_RESET);
    case WM_KILLFOCUS:
        ImeOnKillFocus();
        return Give(osMsg, OS_INPUT_KILL_FOCUS);
    case WM_SETFOCUS:
        ImeOnSetFocus();
        return Give(osMsg, OS_INPUT_SET_FOCUS);
    case WM_LBUTTONDOWN:
        return TranslateButton(*msg, 0, BUTTON_DOWN, osMsg);
    case WM_LBUTTONDBLCLK:
        return TranslateButton(*msg, 0, BUTTON_DOUBLE, osMsg);
    case WM_LBUTTONUP:
        return TranslateButton(*msg, 0, BUTTON_UP, osMsg);
    case WM_MBUTTONDOWN:
        return TranslateButton(*msg, 1, BUTTON_DOWN, osMsg);
    case WM_MBUTTONDBLCLK:
        return TranslateButton(*msg, 1, BUTTON_DOUBLE, osMsg);
    case WM_MBUTTONUP:
        return TranslateButton(*msg, 1, BUTTON_UP, osMsg);
    case WM_RBUTTONDOWN:
        return TranslateButton(*msg, 2, BUTTON_DOWN, osMsg);
    case WM_RBUTTONDBLCLK:
        return TranslateButton(*msg, 2, BUTTON_DOUBLE, osMsg);
    case WM_RBUTTONUP:
        return TranslateButton(*msg, 2, BUTTON_UP, osMsg);
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_XBUTTONUP: {
        // The high word of wParam names the extra button; the two become buttons 3 and 4, after
        // left, middle and right.
        unsigned button = (msg->wParam >> 16) == XBUTTON1 ? 3 : 4;
        ButtonEvent event = msg->message == WM_XBUTTONDOWN     ? BUTTON_DOWN
                            : msg->message == WM_XBUTTONDBLCLK ? BUTTON_DOUBLE
                                                               : BUTTON_UP;
        return TranslateButton(*msg, button, event, osMsg);
    }
    case WM_CAPTURECHANGED:
        return TranslateCaptureChanged(osMsg);
    case WM_MOUSEMOVE:
        return TranslateMouseMove(*msg, osMsg);
    case WM_MOUSELEAVE:
        GetState().mouse.tracking = false;
        return Give(osMsg, OS_INPUT_MOUSE_LEAVE);
    case WM_MOUSEWHEEL:
        return TranslateWheel(*msg, osMsg);
    case WM_MOVE:
        osMsg->x = LowSigned(msg->lParam);
        osMsg->y = HighSigned(msg->lParam);
        return Give(osMsg, OS_INPUT_WINDOW_MOVE);
    case WM_ACTIVATEAPP:
        return Give(osMsg, OS_INPUT_ACTIVATE_APP, msg->wParam);
    case WM_ACTIVATE:
        // Only the low word tells whether the window is active. The high word is set for a
        // minimized window and must not count as activation.
        return Give(osMsg, OS_INPUT_ACTIVATE, (msg->wParam & 0xFFFF) ? 1 : 0);
    case WM_SIZE:
        // Sizes are unsigned, unlike the positions of WM_MOVE: a width of 40000 would turn
        // negative through LowSigned.
        osMsg->x = int32_t(msg->lParam & 0xFFFF);
        osMsg->y = int32_t(msg->lParam >> 16);
        return Give(osMsg, OS_INPUT_SIZE);
    case WM_TIMER:
        return Give(osMsg, OS_INPUT_TIMER);
    case WM_CLOSE:
        // The window goes when the close is read, not when it arrives; OsInputFrameEnd covers a
        // close that nobody read.
        OsWinDestroy(msg->window);
        return false;
    case WM_INPUTLANGCHANGE:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case OS_MSG_IME_READING:
        return ImeTranslateMsg(msg, osMsg);
    default:
        if (msg->message >= OS_MSG_IME_PRIVATE_FIRST && msg->message <= OS_MSG_IME_PRIVATE_LAST)
            return ImeTranslatePrivateMsg(msg, osMsg);
        return false;
    }
}

// Handles at most one message and returns whether there was one, so callers loop until false. On
// the quit message it returns true with quit set, so quit has to be tested as well.
bool OsInputPumpMsg(bool* quit) {
    ASSERT(quit);
    *quit = false;
    OsWindowMsg msg;
    if (!ImePeekMessage(&msg)) {
        // The display's events (input, a close request) reach the queue only when polled.
        GdiWndPoll();
        if (!ImePeekMessage(&msg))
            return false;
    }
    bool consumed = false;
    // Reached only after a successful peek, so a message is waiting. A result of 0 marks the quit
    // message and a negative one an error.
    int result = ImeGetMessage(&msg, &consumed);
    if (result < 0)
        return false;
    *quit = result == 0;
    if (!consumed) {
        // Window procedures may change the x87 precision; the game's arithmetic relies on it.
        uint32_t precision = OsFpuGetPrecision();
        // Translation comes before dispatch, as it is what turns key messages into character
        // messages.
        OsWinTranslateMessage(&msg);
        OsWinDispatchMessage(&msg);
        OsFpuSetPrecision(precision);
    }
    return true;
}

void OsInputFrameEnd(uint32_t window) {
    if (GetState().queue.FrameEnd())
        OsWinDestroy(window);
}

// Asks for the key's state at the moment of the call, past the queue, so it can be ahead of the
// records. Only the keys listed are known; another one is fatal.
bool OsInputIsKeyDownAsync(unsigned key) {
    switch (key) {
    case 0:
        return OsWinIsKeyDown(VK_MENU);
    case 1:
        return OsWinIsKeyDown(VK_CONTROL);
    case 2:
        return OsWinIsKeyDown(VK_SHIFT);
    case 21:
        return OsWinIsKeyDown(VK_SPACE);
    case 30:
        return OsWinIsKeyDown(VK_RIGHT);
    default:
        NoValidKey();
    }
}

bool OsInputIsShiftDown(unsigned key) {
    if (key != 2)
        NoValidKey();
    return OsWinIsKeyDown(VK_SHIFT);
}

bool OsInputIsCapsLockOn(unsigned key) {
    if (key != 5)
        NoValidKey();
    return OsWinIsKeyToggled(VK_CAPITAL);
}

// Calling it twice is harmless: the second call returns early and does not replace the saved
// position with the centred one.
bool OsInputBeginRelativeMouse() {
    OsInputMouse& mouse = GetState().mouse;
    if (mouse.relative)
        return true;
    // Saved before centring moves the cursor. The mode is switched on last, so a failure at either
    // step leaves it off and the cursor visible.
    if (!OsWinGetCursorPos(&mouse.saved))
        return false;
    if (!OsInputCenterCursor(&mouse.basis))
        return false;
    OsWinShowCursor(false);
    mouse.relative = true;
    return true;
}

void OsInputEndRelativeMouse() {
    OsInputMouse& mouse = GetState().mouse;
    if (!mouse.relative)
        return;
    // The cursor goes back before it is shown, so it reappears where the user left it. The early
    // return keeps each show paired with one hide, which matters because the system counts them.
    OsWinSetCursorPos(mouse.saved.x, mouse.saved.y);
    mouse.relative = false;
    OsWinShowCursor(true);
}

// Finds the key's position through the US tables, then the character that position gives through
// the calls without a US table. A key with no row gives 0.
char16_t OsInputKeyToChar(unsigned key) {
    const OsKeyRow* row = OsKeyFindByKey(key);
    if (!row)
        return 0;
    // The extended flag is not part of the virtual-key code and has to go before the lookup.
    uint32_t scan = OsKeyMapVkToScanUs(row->osKey & ~VK_EXTENDED);
    return OsKeyMapVkToChar(OsKeyMapScanToVk(scan));
}

void OsInputSendPageDown() {
    OsWinSendKey(VK_NEXT, false);
}

void OsInputSendPageUp() {
    OsWinSendKey(VK_PRIOR, false);
}

void OsInputSetImeText(const char16_t* text, unsigned count) {
    ImeSetText(text, count);
}

void OsInputSetImeCandidateRect(int left, int top, int right, int bottom) {
    ImeSetCandidateRect(left, top, right, bottom);
}

void OsInputSetImeSelection(int cursor, int start, int end) {
    ImeSetSelection(cursor, start, end);
}

// The bits stay in place, unshifted, so the value can go straight back to OsFpuSetPrecision.
uint32_t OsFpuGetPrecision() {
    return OsFpuReadControlWord() & FPU_PRECISION_MASK;
}

// Changes only the precision field and returns its former bits for a later restore. With the word
// at 0x037F and bits 0x200, it writes 0x027F and returns 0x300; when the field already matches,
// nothing is written.
uint32_t OsFpuSetPrecision(uint32_t bits) {
    uint16_t word = OsFpuReadControlWord();
    uint32_t previous = word & FPU_PRECISION_MASK;
    if (previous != (bits & FPU_PRECISION_MASK))
        OsFpuWriteControlWord(uint16_t((word & ~FPU_PRECISION_MASK) | (bits & FPU_PRECISION_MASK)));
    return previous;
}
