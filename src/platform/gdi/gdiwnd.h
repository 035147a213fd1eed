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
#include <vector>

#include "platform/gdi/gdibitmap.h"
#include "platform/os/osinputqueue.h"

// Window messages of top-level windows, beside those of osinputqueue.h.
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_KEYMENU = 0xF100; // Alt or F10: open the window menu
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_NCDESTROY = 0x0082;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;

// Process priority classes.
constexpr uint32_t NORMAL_PRIORITY_CLASS = 0x20;
constexpr uint32_t IDLE_PRIORITY_CLASS = 0x40;

// Window styles.
constexpr uint32_t GDI_WS_SYSMENU = 1;     // the title bar has the window menu and the close button
constexpr uint32_t GDI_WS_MINIMIZEBOX = 2; // the title bar has a minimise button

constexpr int32_t GDI_HEADLESS_SCREEN_WIDTH = 1024;
constexpr int32_t GDI_HEADLESS_SCREEN_HEIGHT = 768;
constexpr int32_t GDI_HEADLESS_TASKBAR = 40; // the work area lacks a bar this high at the bottom

// Window styles as the window system numbers them (the device window's style word).
constexpr uint32_t GDI_STYLE_OVERLAPPED = 0xCF0000;
constexpr uint32_t GDI_STYLE_CAPTION = 0xC00000; // without it the window has no frame
constexpr uint32_t GDI_STYLE_POPUP_SYSMENU = 0x80080000;
constexpr uint32_t GDI_STYLE_CHILD = 0x40000000;
constexpr uint32_t GDI_STYLE_VISIBLE = 0x10000000;

// Sticky-keys flag: the hot key (five Shift presses) turns them on.
constexpr uint32_t GDI_STICKYKEYS_HOTKEY = 4;

// A cursor image: an AND mask of one bit per pixel (rows of whole bytes, first pixel in the
// high bit) and a colour plane of `bitsPerPixel` (0: none, the XOR plane is the mask's second
// half as for monochrome cursors; 16: R5G6B5; 32: X8R8G8B8), rows of width x bytes per pixel.
struct GdiCursorImage {
    int32_t width;
    int32_t height;
    int32_t hotX;
    int32_t hotY;
    uint32_t bitsPerPixel;
    std::vector<uint8_t> mask;
    std::vector<uint8_t> colour;
};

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
bool      GdiWndSetClassName(uint32_t window, const char* name); // the class it was registered under
uint32_t  GdiWndFindClass(const char* name);       // the first window of that class; 0 when none

// Painting
void      GdiWndInvalidate(uint32_t window);       // one WM_PAINT is queued unless one waits
bool      GdiWndPresent(uint32_t window, const GdiBitmap& picture); // the client area shows it
// The same, sparing the copy: the window keeps the picture's pixels and hands its previous
// ones back in *picture (of the same size, contents unspecified).
bool      GdiWndPresentSwap(uint32_t window, GdiBitmap* picture);
const GdiBitmap* GdiWndGetSurface(uint32_t window); // what was last presented; null before
uint64_t  GdiWndPresents(uint32_t window); // pictures presented to it so far; 0 when gone
// What the display shows of the client area, at the size last presented; false when headless.
bool      GdiWndReadScreen(uint32_t window, GdiBitmap* picture);
bool      GdiWndDump(uint32_t window, const char* path); // the surface as PNG (".png") or PPM

// Timers: WM_TIMER with the id in wParam, at most one waiting per timer.
bool      GdiWndSetTimer(uint32_t window, uint32_t id, uint32_t periodMs); // replaces the same id
bool      GdiWndKillTimer(uint32_t window, uint32_t id);
bool      GdiWndHasTimers(uint32_t window);        // 0: any window
unsigned  GdiWndFireTimers(uint32_t window);       // due now, whatever the clock says; how many

// Waiting. Poll moves display events and due timers into the queue without blocking;
// Wait blocks until a message is queued and returns false at once when none ever could
// arrive (headless and no timer running) or a quit signal is pending.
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

// Device windows: the style word, visibility, z-order and parent, whole rectangles.
uint32_t  GdiWndGetStyleWord(uint32_t window);     // 0 when gone
// The visible bit is kept as it was; a style without a caption drops the frame.
bool      GdiWndSetStyleWord(uint32_t window, uint32_t style);
bool      GdiWndShow(uint32_t window, bool show);
bool      GdiWndIsVisible(uint32_t window);
bool      GdiWndSetTopmost(uint32_t window, bool topmost);
bool      GdiWndIsTopmost(uint32_t window);
bool      GdiWndSetParent(uint32_t window, uint32_t parent); // 0: top level again
uint32_t  GdiWndGetParent(uint32_t window);
bool      GdiWndGetClientScreenRect(uint32_t window, OsRect* rect); // the client area on the screen
// Moves and sizes the window rectangle at once: WM_MOVE and WM_SIZE with the client's.
bool      GdiWndSetWindowRect(uint32_t window, const OsRect& windowRect);

// Monitors: headless, the screen is one monitor whose work area lacks the bottom bar; a test
// may add further monitors beside it. Handles count from 1.
uint32_t  GdiWndMonitorFromWindow(uint32_t window); // the monitor holding most of it; 0 when gone
bool      GdiWndGetMonitorInfo(uint32_t monitor, OsRect* monitorRect, OsRect* workArea);
void      GdiWndGetWorkArea(OsRect* workArea);      // of the primary monitor
uint32_t  GdiWndAddMonitor(const OsRect& monitorRect, const OsRect& workArea); // tests

// Cursor: the clip rectangle (null: none), cursors made from images, the current cursor and
// each window's class cursor. X11 shows only two colours, so the image is kept as given.
void      GdiWndClipCursor(const OsRect* rect);
bool      GdiWndGetCursorClip(OsRect* rect);        // false when the cursor is free
void      GdiWndGetCursorSize(int32_t* width, int32_t* height); // the system cursor size
uint32_t  GdiWndCreateCursor(const GdiCursorImage& image); // 0 for a malformed image
bool      GdiWndDestroyCursor(uint32_t cursor);
bool      GdiWndGetCursorImage(uint32_t cursor, GdiCursorImage* image);
uint32_t  GdiWndSetCursor(uint32_t cursor);         // the previous one
uint32_t  GdiWndGetCursor();
bool      GdiWndSetClassCursor(uint32_t window, uint32_t cursor); // its image shows while no cursor is set; 0: none shows
uint32_t  GdiWndGetClassCursor(uint32_t window);
unsigned  GdiWndLiveCursors();

// Accessibility: the sticky-keys flags (the hot key on at first).
uint32_t  GdiWndGetStickyKeys();
void      GdiWndSetStickyKeys(uint32_t flags);

void      GdiWndReset(); // forgets every window of this layer, headless or not (tests)
// clang-format on
