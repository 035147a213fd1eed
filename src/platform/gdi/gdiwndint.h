// Between the window layer and its X11 back end. The back end keeps its own lock; the
// layer never calls it while holding the layer's lock, since event translation calls back.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osinputqueue.h"

// A core X cursor: source and mask bitmaps (rows of whole bytes, first pixel in the low bit),
// the source's 1 bits in `fore` and its 0 bits in `back` (both 0xRRGGBB), shown where the
// mask is 1.
struct GdiX11CursorBits {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    std::vector<uint8_t> source;
    std::vector<uint8_t> mask;
    uint32_t fore = 0;
    uint32_t back = 0;
};

// clang-format off

// Back end (gdiwndx11.cpp)
bool      GdiX11Open();                      // connects once; false without a display
bool      GdiX11ScreenSize(int32_t* width, int32_t* height);
uintptr_t GdiX11CreateWindow(const char* title, const OsRect& client, uint32_t style); // 0 on failure
void      GdiX11DestroyWindow(uintptr_t native);
void      GdiX11SetDecorated(uintptr_t native, bool decorated); // the window manager's title bar and border
void      GdiX11SetTitle(uintptr_t native, const char* title);
void      GdiX11Move(uintptr_t native, int32_t left, int32_t top); // client corner
void      GdiX11Resize(uintptr_t native, int32_t width, int32_t height);
void      GdiX11Minimize(uintptr_t native);
void      GdiX11Restore(uintptr_t native);
void      GdiX11Present(uintptr_t native, const GdiBitmap& picture);
bool      GdiX11ReadBack(uintptr_t native, GdiBitmap* picture); // what the server shows, at picture's size
void      GdiX11Poll();                      // pending events become window messages
void      GdiX11Wait(int32_t timeoutMs);     // until an event or the time-out
bool      GdiX11CursorBitsOf(const GdiCursorImage& image, GdiX11CursorBits* bits); // false if malformed
bool      GdiX11SetCursor(uintptr_t native, const GdiCursorImage* image); // null: the default; false when refused
uintptr_t GdiX11WindowCursor(uintptr_t native); // the cursor defined on it, 0 for the default

// Layer (gdiwnd.cpp), for the back end
uint32_t  GdiWndFromNative(uintptr_t native);  // 0 when no window has it
bool      GdiWndHasCloseButton(uint32_t window);
std::vector<uintptr_t> IGdiWndNatives();     // every window's X11 window
void      GdiWndNativeMoved(uint32_t window, int32_t clientLeft, int32_t clientTop);
void      GdiWndNativeMinimized(uint32_t window, bool minimized);
void      IGdiWndResetDevice();                // monitors, cursors, clip and sticky keys (gdiwnddev.cpp)
void      IGdiWndShowCursorOn(uintptr_t native); // the current cursor on one X11 window (gdiwnddev.cpp)
void      IGdiWndSetClassImage(uintptr_t native, const GdiCursorImage* image); // null: the default; shown when no cursor is current
void      IGdiWndDropClassImage(uintptr_t native); // the window is going
// clang-format on
