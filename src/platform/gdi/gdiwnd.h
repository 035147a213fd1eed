// Top-level windows for the plain dialogs, on top of the headless window system of
// platform/os (osinputqueue.h): each window here is one of its windows, with a title, a
// frame, a surface that keeps the last picture presented to it, timers and paint requests.
//
// When a display is present ($DISPLAY names one and it opens) each window is also an X11
// window: presenting shows the picture, and keys, buttons, pointer moves, focus changes and
// the close button arrive as window messages in the same queue. Otherwise (or when forced,
// by GdiWndForceHeadless as every test does, or by HV_HEADLESS=1 in the environment)
// windows are headless: a test drives them by posting the messages a user would cause and
// reads back what they presented.
//
// Window procedures run without this layer's lock; they may call anything here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/gdibitmap.h"
#include "platform/os/osinputqueue.h"

// Window messages of top-level windows, beside those of osinputqueue.h.
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_KEYMENU = 0xF100; // Alt or F10: open the window menu

// Process priority classes.
constexpr uint32_t NORMAL_PRIORITY_CLASS = 0x20;
constexpr uint32_t IDLE_PRIORITY_CLASS = 0x40;

// Window styles.
constexpr uint32_t GDI_WS_SYSMENU = 1;     // the title bar has the window menu and the close button
constexpr uint32_t GDI_WS_MINIMIZEBOX = 2; // the title bar has a minimise button

constexpr int32_t GDI_HEADLESS_SCREEN_WIDTH = 1024;
constexpr int32_t GDI_HEADLESS_SCREEN_HEIGHT = 768;

// clang-format off

// Display
bool      GdiWndIsHeadless();                    // no display, or headless forced
void      GdiWndForceHeadless(bool headless);    // before the first window; tests pass true
void      GdiWndGetScreenSize(int32_t* width, int32_t* height); // primary screen in pixels
void      GdiWndSetHeadlessScreen(int32_t width, int32_t height); // size of the headless screen
void      GdiWndAdjustRect(OsRect* rect, uint32_t style);         // client rect -> window rect

// Windows. The window rectangle includes the frame; the client area lies inside it.
// Creating sends WM_CREATE (userData is already readable then) and asks for a paint.
uint32_t  GdiWndCreate(const char* title, const OsRect& windowRect, uint32_t style,
                       OsWindowProc proc, uintptr_t userData); // 0 on failure
bool      GdiWndDestroy(uint32_t window);          // WM_DESTROY, then gone; false when gone
bool      GdiWndIsWindow(uint32_t window);
intptr_t  GdiWndDefProc(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam);
uintptr_t GdiWndGetUserData(uint32_t window);      // 0 when gone
bool      GdiWndGetWindowRect(uint32_t window, OsRect* rect); // on the screen
bool      GdiWndMove(uint32_t window, int32_t left, int32_t top); // window rect's corner
bool      GdiWndSetClientSize(uint32_t window, int32_t width, int32_t height); // grows the frame too
bool      GdiWndSetTitle(uint32_t window, const char* title);
bool      GdiWndGetTitle(uint32_t window, char* dst, size_t bytes); // UTF-8, cut to fit
bool      GdiWndMinimize(uint32_t window);
bool      GdiWndRestore(uint32_t window);
bool      GdiWndIsMinimized(uint32_t window);

// Painting
void      GdiWndInvalidate(uint32_t window);       // one WM_PAINT is queued unless one waits
bool      GdiWndPresent(uint32_t window, const GdiBitmap& picture); // the client area shows it
const GdiBitmap* GdiWndGetSurface(uint32_t window); // what was last presented; null before
bool      GdiWndDump(uint32_t window, const char* path); // the surface as PNG (".png") or PPM

// Timers: WM_TIMER with the id in wParam, at most one waiting per timer.
bool      GdiWndSetTimer(uint32_t window, uint32_t id, uint32_t periodMs); // replaces the same id
bool      GdiWndKillTimer(uint32_t window, uint32_t id);
bool      GdiWndHasTimers(uint32_t window);        // 0: any window
unsigned  GdiWndFireTimers(uint32_t window);       // due now, whatever the clock says; how many

// Waiting. Poll moves display events and due timers into the queue without blocking;
// Wait blocks until a message is queued and returns false at once when none ever could
// arrive (headless and no timer running).
void      GdiWndPoll();
bool      GdiWndWaitMessage();

// What a user does, as the window system would queue it (headless tests and the display).
bool      GdiWndPostMouse(uint32_t window, uint32_t message, int32_t x, int32_t y); // client point
bool      GdiWndPostClick(uint32_t window, int32_t x, int32_t y); // move, left down, left up
bool      GdiWndPostWheel(uint32_t window, int32_t x, int32_t y, int32_t notches); // + away from the user
bool      GdiWndPostKey(uint32_t window, uint32_t vk, bool up);  // key message with its scan code
bool      GdiWndPostKeyPress(uint32_t window, uint32_t vk);      // down, then up
bool      GdiWndPostChar(uint32_t window, char16_t ch);
bool      GdiWndPostText(uint32_t window, const char* text);     // WM_CHAR per UTF-16 unit
bool      GdiWndPostClose(uint32_t window);        // the close button; false without one

// Process priority class as the windows set it on activation. Linux gives a lowered
// priority back only to privileged processes, so the class is kept here and not applied.
void      GdiWndSetPriorityClass(uint32_t priorityClass);
uint32_t  GdiWndGetPriorityClass();                // NORMAL_PRIORITY_CLASS at first

void      GdiWndReset(); // forgets every window of this layer, headless or not (tests)
// clang-format on
