// A headless window system for the game thread: windows with a procedure and a client
// rectangle on the screen, one queue of window messages, the mouse capture, the keyboard
// focus, the pointer and the key states. The real window and the tests feed it by posting
// messages and setting state; the pump takes the messages back out and dispatches them to
// the window procedures. Nothing here draws.
//
// Window procedures are always called without the stand-in's lock, so a procedure may
// call back into any function here. Handles are never reused, so a stale one simply fails.
#pragma once

#include <cstdint>

// Window messages.
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_INPUTLANGCHANGE = 0x0051;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_XBUTTONDBLCLK = 0x020D;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t WM_IME_NOTIFY = 0x0282;
constexpr uint32_t WM_MOUSELEAVE = 0x02A3;

// Key message lParam: repeat count in bits 0-15, scan code in 16-23, then these bits.
constexpr uint32_t OS_KEY_EXTENDED_BIT = 1u << 24;
constexpr uint32_t OS_KEY_PREVIOUS_BIT = 1u << 30; // the key was already down
constexpr uint32_t OS_KEY_RELEASE_BIT = 1u << 31;

struct OsWindowMsg {
    uint32_t window;
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
};

struct OsPoint {
    int32_t x;
    int32_t y;
};

struct OsRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

using OsWindowProc = intptr_t (*)(uint32_t window, uint32_t message, uint32_t wParam,
                                  uint32_t lParam);

// clang-format off

// Windows
uint32_t OsWinCreate(OsWindowProc proc, const OsRect& screenRect); // client area on the screen; never 0
bool     OsWinDestroy(uint32_t window);      // sends WM_DESTROY, drops capture and focus; false when gone
bool     OsWinIsWindow(uint32_t window);     // true while the window exists
bool     OsWinIsDestroying(uint32_t window); // inside OsWinDestroy: a sent WM_DESTROY is not one
bool     OsWinSetScreenRect(uint32_t window, const OsRect& screenRect); // moves or resizes the client area
bool     OsWinGetClientRect(uint32_t window, OsRect* rect);    // {0, 0, width, height}
bool     OsWinClientToScreen(uint32_t window, OsPoint* point);
bool     OsWinScreenToClient(uint32_t window, OsPoint* point);

// Message queue
void     OsWinPostMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam);
void     OsWinPostQuitMessage(uint32_t exitCode); // queues WM_QUIT
bool     OsWinPeekMessage(OsWindowMsg* msg);      // the next message, left queued; false when none
int      OsWinGetMessage(OsWindowMsg* msg);       // removes it: 1, 0 for WM_QUIT, -1 when none waits
// Characters reach the queue as WM_CHAR messages of their own, so translating adds nothing.
void     OsWinTranslateMessage(const OsWindowMsg* msg);
intptr_t OsWinDispatchMessage(const OsWindowMsg* msg); // the window's procedure; 0 when it is gone
intptr_t OsWinSendMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam);
unsigned OsWinQueuedMessages();                   // messages waiting

// Mouse capture and keyboard focus; the window that loses either is told at once
// (WM_CAPTURECHANGED, WM_KILLFOCUS), and the new focus gets WM_SETFOCUS.
uint32_t OsWinSetCapture(uint32_t window); // previous holder
bool     OsWinReleaseCapture();            // false when nobody held it
uint32_t OsWinGetCapture();
uint32_t OsWinSetFocus(uint32_t window);   // previous holder; 0 clears the focus
uint32_t OsWinGetFocus();

// Pointer
bool     OsWinGetCursorPos(OsPoint* point); // screen position
bool     OsWinSetCursorPos(int32_t x, int32_t y);
int      OsWinShowCursor(bool show);        // display count after the change; shown while >= 0
bool     OsWinTrackMouseLeave(uint32_t window); // one WM_MOUSELEAVE when the pointer next leaves
void     OsWinPointerLeft(uint32_t window);     // the window system saw the pointer leave

// Keys, by virtual key. The window system sets them as it sees keys go down and up; the
// thread's state and the asynchronous state are one state here.
void     OsWinSetKeyDown(uint32_t vk, bool down);
void     OsWinSetKeyToggled(uint32_t vk, bool on);
bool     OsWinIsKeyDown(uint32_t vk);
bool     OsWinIsKeyToggled(uint32_t vk);
// A synthesised key press or release for the focus window, as a key message in the queue.
bool     OsWinSendKey(uint32_t vk, bool up);

void     OsWinReset(); // forgets every window, message and state (shutdown and tests)
// clang-format on
