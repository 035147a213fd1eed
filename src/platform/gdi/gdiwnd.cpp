/*
 * Keeps the top-level windows of a Win32-style window layer, drawn on an X11 display when one can
 * be opened and held in memory otherwise. A window is a handle in the input queue (the OsWin
 * functions) plus a record in one shared layer, and a native X11 window when there is a display.
 * Messages reach LayerProc, which updates the record and then calls the window's own procedure.
 * One mutex guards the records; it isn't recursive, so sends, posts and window procedures run
 * after it is released. Paints and timers are merged, with at most one message waiting for each.
 */
#include "platform/gdi/gdiwnd.h"

#include "platform/gdi/gdiwndint.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/ossignal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// Frame of a headless window, so window and client rectangles differ as they do on screen.
constexpr int32_t FRAME_BORDER = 3;
constexpr int32_t FRAME_CAPTION = 22;
// Longest sleep of a wait on the display, so messages posted by other threads are seen.
constexpr int32_t DISPLAY_WAIT_MS = 50;
constexpr int32_t WHEEL_DELTA = 120;

// A timer belongs to one window and is known there by its id. While its message is queued it
// neither fires again nor shortens a wait, so a slow program gets one late WM_TIMER and not a pile
// of them.
struct Timer {
    uint32_t id;
    uint32_t period;
    Clock::time_point due;
    bool waiting; // its WM_TIMER is queued and not yet dispatched
};

// The layer's own record of a window, held through a unique_ptr so that its address stays the same
// when the vector grows. It owns the surface, which its destructor frees.
struct Wnd {
    uint32_t handle = 0;
    OsWindowProc proc = nullptr;
    uintptr_t userData = 0;
    // The style given at creation, which decides about the close button. It is separate from
    // styleWord, which GdiWndSetStyleWord changes later.
    uint32_t style = 0;
    std::string title;
    std::string className;
    // Outer rectangle in screen coordinates, frame included. The client rectangle isn't stored but
    // worked out from this one by ClientOf.
    OsRect windowRect = {0, 0, 0, 0};
    bool minimized = false;
    // True from the moment WM_PAINT is posted until LayerProc receives it; further invalidations
    // in between add nothing to the queue.
    bool paintWaiting = false;
    // Last picture presented, kept with or without a display, so that dumps and surface reads work
    // in headless runs too.
    GdiBitmap surface;
    uint64_t presents = 0; // pictures presented so far
    // The X11 window, or 0 for a headless one. It is tested before each display call made for this
    // window.
    uintptr_t native = 0;
    std::vector<Timer> timers;
    // Kept without the visible bit, which GdiWndGetStyleWord adds from the visible field.
    uint32_t styleWord = 0;
    bool visible = false;
    // False until a style word without a full caption is set, so a new window has a frame although
    // its styleWord is still 0.
    bool frameless = false;
    bool topmost = false;
    uint32_t parent = 0;
    uint32_t classCursor = 0;

    ~Wnd() { GdiBitmapFree(&surface); }
};

// State shared by all functions here. The mutex guards every other field, and a Wnd pointer from
// Find is to be used only while the mutex is held.
struct Layer {
    std::mutex mutex;
    std::vector<std::unique_ptr<Wnd>> windows;
    int forcedHeadless = -1; // -1: decided by the environment
    // The outcome of the first attempt to open the display is kept for the life of the process;
    // GdiWndReset leaves it alone.
    int displayState = -1;   // -1 not tried, 0 none, 1 open
    int32_t screenWidth = GDI_HEADLESS_SCREEN_WIDTH;
    int32_t screenHeight = GDI_HEADLESS_SCREEN_HEIGHT;
    uint32_t priorityClass = NORMAL_PRIORITY_CLASS;

    Wnd* Find(uint32_t handle) {
        // Handle 0 means no window throughout, so it is refused before the search.
        if (!handle)
            return nullptr;
        for (auto& window : windows) {
            if (window->handle == handle)
                return window.get();
        }
        return nullptr;
    }
};

Layer& GetLayer() {
    // Built on first use, so it is ready even for a call made while other static objects are being
    // constructed.
    static Layer s_layer;
    return s_layer;
}

// A style word without a caption (pop-up or frameless device windows) has no frame.
OsRect ClientOf(const OsRect& windowRect, bool frameless = false) {
    if (frameless)
        return windowRect;
    // A framed window at {0, 0, 100, 100} gets the client {3, 25, 97, 97}, which is 94 by 72. A
    // small window can come out empty or inverted, so callers that accept a new rectangle check
    // the result.
    return {windowRect.left + FRAME_BORDER, windowRect.top + FRAME_BORDER + FRAME_CAPTION,
            windowRect.right - FRAME_BORDER, windowRect.bottom - FRAME_BORDER};
}

bool DisplayOpen() {
    Layer& layer = GetLayer();
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        // Forcing is tested before the remembered state, so it works even after the display has
        // been opened, and lifting it brings the remembered state back.
        if (layer.forcedHeadless == 1)
            return false;
        if (layer.displayState != -1)
            return layer.displayState == 1;
    }
    const char* name = getenv("DISPLAY");
    const char* headless = getenv("HV_HEADLESS");
    // HV_HEADLESS counts as unset when it is empty or exactly "0"; any other text keeps the
    // display closed.
    bool forced = headless && headless[0] && strcmp(headless, "0") != 0;
    bool open = !forced && name && name[0] && GdiX11Open();
    std::lock_guard<std::mutex> lock(layer.mutex);
    layer.displayState = open ? 1 : 0;
    return open;
}

uint32_t PackPoint(int32_t x, int32_t y) {
    // Packs x into the low and y into the high 16 bits, as mouse, move and size messages carry
    // them. The casts through int16_t keep negative coordinates from spilling into the other half:
    // (-1, 2) becomes 0x0002FFFF.
    return uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16);
}

// Keys that the keyboard sends with the E0 prefix.
bool IsExtendedVk(uint32_t vk) {
    return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || vk == 0x6F || vk == 0xA3 ||
           vk == 0xA5;
}

// Removes a window's record once its WM_DESTROY has run.
void Forget(uint32_t handle) {
    Layer& layer = GetLayer();
    // The record is moved out under the lock but destroyed after it, together with the native
    // window. A handle that is already forgotten leaves this null and nothing happens, so a second
    // call does no harm.
    std::unique_ptr<Wnd> gone;
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        for (size_t i = 0; i < layer.windows.size(); ++i) {
            if (layer.windows[i]->handle == handle) {
                gone = std::move(layer.windows[i]);
                layer.windows.erase(layer.windows.begin() + i);
                break;
            }
        }
    }
    if (gone && gone->native) {
        // The class cursor image is stored by native window, so it is dropped while that id still
        // names this window.
        IGdiWndDropClassImage(gone->native);
        GdiX11DestroyWindow(gone->native);
    }
}

// Every window of this layer is a window of the input queue with this procedure.
intptr_t LayerProc(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    Layer& layer = GetLayer();
    OsWindowProc proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd)
            return 0;
        // Copied so that the procedure can run without the lock; it will usually call back into
        // this layer, which would deadlock otherwise.
        proc = wnd->proc;
        // The waiting marks are cleared before the procedure runs, so an invalidation made while
        // it paints queues a new WM_PAINT instead of being lost.
        if (message == WM_PAINT)
            wnd->paintWaiting = false;
        if (message == WM_TIMER) {
            for (Timer& timer : wnd->timers) {
                if (timer.id == wParam)
                    timer.waiting = false;
            }
        }
    }
    intptr_t result = proc ? proc(window, message, wParam, lParam)
                           : GdiWndDefProc(window, message, wParam, lParam);
    // Only a real destruction ends the window; WM_DESTROY sent by anyone else leaves it.
    if (message == WM_DESTROY && OsWinIsDestroying(window))
        Forget(window);
    return result;
}

// Time until the earliest timer that may still fire: zero if it is overdue, nothing if there is
// none. Timers whose message is queued are left out, since they can't fire again until it is
// dispatched.
std::optional<Clock::duration> NextTimer() {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    std::optional<Clock::time_point> first;
    for (auto& window : layer.windows) {
        for (const Timer& timer : window->timers) {
            if (!timer.waiting && (!first || timer.due < *first))
                first = timer.due;
        }
    }
    if (!first)
        return std::nullopt;
    Clock::time_point now = Clock::now();
    return *first > now ? *first - now : Clock::duration::zero();
}

bool AnyNativeWindow() {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    for (auto& window : layer.windows) {
        if (window->native)
            return true;
    }
    return false;
}

} // namespace

bool GdiWndIsHeadless() {
    return !DisplayOpen();
}

void GdiWndForceHeadless(bool headless) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    // Lifting the force goes back to -1, not to "has a display": the environment or the remembered
    // attempt decides again. Windows that already exist keep the native window they have or lack.
    layer.forcedHeadless = headless ? 1 : -1;
}

void GdiWndGetScreenSize(int32_t* width, int32_t* height) {
    int32_t w = 0;
    int32_t h = 0;
    // The headless size also serves when the display is open but can't tell its size. Either
    // pointer may be null if the caller wants only one value.
    if (!DisplayOpen() || !GdiX11ScreenSize(&w, &h)) {
        Layer& layer = GetLayer();
        std::lock_guard<std::mutex> lock(layer.mutex);
        w = layer.screenWidth;
        h = layer.screenHeight;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void GdiWndSetHeadlessScreen(int32_t width, int32_t height) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    // At least one pixel each way, so that no caller gets an empty screen.
    layer.screenWidth = std::max(width, 1);
    layer.screenHeight = std::max(height, 1);
}

void GdiWndAdjustRect(OsRect* rect, uint32_t) {
    if (!rect)
        return;
    // The inverse of ClientOf for a framed window: a wanted client of {0, 0, 640, 480} becomes
    // {-3, -25, 643, 483}, 646 by 508 outside. The style isn't looked at, so the frame is added in
    // every case.
    rect->left -= FRAME_BORDER;
    rect->top -= FRAME_BORDER + FRAME_CAPTION;
    rect->right += FRAME_BORDER;
    rect->bottom += FRAME_BORDER;
}

uint32_t GdiWndCreate(const char* title, const OsRect& windowRect, uint32_t style,
                      OsWindowProc proc, uintptr_t userData) {
    OsRect client = ClientOf(windowRect);
    // A window whose frame leaves no client area is refused before anything has been created, so
    // there is nothing to undo.
    if (client.right <= client.left || client.bottom <= client.top)
        return 0;
    uint32_t handle = OsWinCreate(LayerProc, client);
    auto wnd = std::make_unique<Wnd>();
    wnd->handle = handle;
    wnd->proc = proc;
    wnd->userData = userData;
    wnd->style = style;
    wnd->title = title ? title : "";
    wnd->windowRect = windowRect;
    bool display = DisplayOpen();
    // The native window covers only the client area. If it can't be made, native stays 0 and the
    // window goes on as a headless one.
    if (display)
        wnd->native = GdiX11CreateWindow(wnd->title.c_str(), client, style);
    if (wnd->native)
        IGdiWndShowCursorOn(wnd->native);
    {
        Layer& layer = GetLayer();
        std::lock_guard<std::mutex> lock(layer.mutex);
        // The record must be in the list before WM_CREATE is sent, because LayerProc answers 0 for
        // a handle it can't find and the procedure would miss the message.
        layer.windows.push_back(std::move(wnd));
    }
    OsWinSendMessage(handle, WM_CREATE, 0, 0);
    // The procedure may have destroyed its window while handling WM_CREATE; the caller then gets 0
    // instead of a dead handle.
    if (!GdiWndIsWindow(handle))
        return 0;
    GdiWndInvalidate(handle);
    return handle;
}

bool GdiWndDestroy(uint32_t window) {
    {
        Layer& layer = GetLayer();
        std::lock_guard<std::mutex> lock(layer.mutex);
        if (!layer.Find(window))
            return false;
    }
    // Run without the lock, since WM_DESTROY goes through LayerProc, which takes it. In the usual
    // case LayerProc has already forgotten the window, and the Forget that follows finds nothing.
    bool destroyed = OsWinDestroy(window);
    // A window the input queue lost on its own (a reset) still leaves this layer.
    Forget(window);
    return destroyed;
}

bool GdiWndIsWindow(uint32_t window) {
    Layer& layer = GetLayer();
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        if (!layer.Find(window))
            return false;
    }
    // Both sides must know the handle: the layer may still hold a record that the input queue has
    // already lost.
    return OsWinIsWindow(window);
}

intptr_t GdiWndDefProc(uint32_t window, uint32_t message, uint32_t wParam, uint32_t) {
    // Closing goes in steps, Alt+F4 to WM_SYSCOMMAND to WM_CLOSE to destruction. Each step is sent
    // to the window again, so its own procedure can stop the close at any of them by not passing
    // the message on.
    switch (message) {
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window as its close button does.
        if (wParam == VK_F4)
            OsWinSendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a WM_SYSCOMMAND parameter are reserved for the system, so they are
        // masked off before comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            OsWinSendMessage(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE:
        GdiWndDestroy(window);
        return 0;
    default:
        return 0;
    }
}

uintptr_t GdiWndGetUserData(uint32_t window) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    return wnd ? wnd->userData : 0;
}

bool GdiWndGetWindowRect(uint32_t window, OsRect* rect) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    if (!wnd || !rect)
        return false;
    *rect = wnd->windowRect;
    return true;
}

bool GdiWndMove(uint32_t window, int32_t left, int32_t top) {
    Layer& layer = GetLayer();
    uintptr_t native;
    OsRect client;
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd)
            return false;
        OsRect& r = wnd->windowRect;
        // The right side is worked out in full before it is assigned, so the old edges still give
        // the size: {10, 10, 110, 60} moved to (50, 20) becomes {50, 20, 150, 70}.
        r = {left, top, left + (r.right - r.left), top + (r.bottom - r.top)};
        client = ClientOf(r, wnd->frameless);
        native = wnd->native;
    }
    // The queue's rectangle is updated before WM_MOVE is sent, so a procedure that converts
    // coordinates in its handler already gets the new place.
    OsWinSetScreenRect(window, client);
    if (native)
        GdiX11Move(native, client.left, client.top);
    OsWinSendMessage(window, WM_MOVE, 0, PackPoint(client.left, client.top));
    return true;
}

bool GdiWndSetClientSize(uint32_t window, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return false;
    Layer& layer = GetLayer();
    uintptr_t native;
    OsRect client;
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd)
            return false;
        OsRect& r = wnd->windowRect;
        // The size asked for is the client's, so a framed window grows by its frame: 640 by 480
        // inside gives 646 by 508 outside. The top left corner stays.
        r.right = r.left + width + (wnd->frameless ? 0 : 2 * FRAME_BORDER);
        r.bottom = r.top + height + (wnd->frameless ? 0 : 2 * FRAME_BORDER + FRAME_CAPTION);
        client = ClientOf(r, wnd->frameless);
        native = wnd->native;
    }
    OsWinSetScreenRect(window, client);
    if (native)
        GdiX11Resize(native, width, height);
    OsWinSendMessage(window, WM_SIZE, 0, PackPoint(width, height));
    GdiWndInvalidate(window);
    return true;
}

bool GdiWndSetClassName(uint32_t window, const char* name) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    if (!wnd)
        return false;
    wnd->className = name ? name : "";
    return true;
}

uint32_t GdiWndFindClass(const char* name) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    // Windows are searched in order of creation, so the oldest one wins when several share a class
    // name. The comparison is exact, including case.
    for (const std::unique_ptr<Wnd>& wnd : layer.windows)
        if (name != nullptr && wnd->className == name)
            return wnd->handle;
    return 0;
}

bool GdiWndSetTitle(uint32_t window, const char* title) {
    Layer& layer = GetLayer();
    uintptr_t native;
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd)
            return false;
        wnd->title = title ? title : "";
        native = wnd->native;
    }
    if (native)
        GdiX11SetTitle(native, title ? title : "");
    return true;
}

bool GdiWndGetTitle(uint32_t window, char* dst, size_t bytes) {
    if (!dst || !bytes)
        return false;
    dst[0] = 0;
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    if (!wnd)
        return false;
    // One byte is kept for the terminator. With room for 4 bytes, "ab" followed by a two-byte
    // character is first cut to 3; the byte after the cut is a continuation byte, so the cut moves
    // back to 2 and "ab" is returned.
    size_t length = std::min(wnd->title.size(), bytes - 1);
    // A cut never splits a character.
    while (length && length < wnd->title.size() && (uint8_t(wnd->title[length]) & 0xC0) == 0x80)
        --length;
    memcpy(dst, wnd->title.data(), length);
    dst[length] = 0;
    return true;
}

bool GdiWndMinimize(uint32_t window) {
    Layer& layer = GetLayer();
    uintptr_t native;
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd)
            return false;
        // Only the mark and the native window change; no message is sent to the procedure here.
        wnd->minimized = true;
        native = wnd->native;
    }
    if (native)
        GdiX11Minimize(native);
    return true;
}

bool GdiWndRestore(uint32_t window) {
    Layer& layer = GetLayer();
    uintptr_t native;
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd)
            return false;
        wnd->minimized = false;
        native = wnd->native;
    }
    if (native)
        GdiX11Restore(native);
    GdiWndInvalidate(window);
    return true;
}

bool GdiWndIsMinimized(uint32_t window) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    return wnd && wnd->minimized;
}

void GdiWndInvalidate(uint32_t window) {
    Layer& layer = GetLayer();
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd || wnd->paintWaiting)
            return;
        // Set before the message is posted, so that a second caller sees the mark and returns, and
        // LayerProc can't clear it too early.
        wnd->paintWaiting = true;
    }
    OsWinPostMessage(window, WM_PAINT, 0, 0);
}

namespace {

// A window's surface takes the size of the picture presented to it.
bool FitSurface(GdiBitmap* surface, const GdiBitmap& picture) {
    // With an unchanged size the pixels already allocated are used again, so presenting frame
    // after frame allocates nothing.
    if (surface->width == picture.width && surface->height == picture.height)
        return true;
    return GdiBitmapCreate(surface, picture.width, picture.height);
}

} // namespace

bool GdiWndPresent(uint32_t window, const GdiBitmap& picture) {
    if (!picture.pixels)
        return false;
    Layer& layer = GetLayer();
    uintptr_t native;
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd)
            return false;
        if (!FitSurface(&wnd->surface, picture))
            return false;
        // The picture is copied and stays the caller's. GdiWndPresentSwap avoids this copy by
        // trading bitmaps.
        GdiBlit(&wnd->surface, 0, 0, picture, {0, 0, picture.width, picture.height});
        ++wnd->presents;
        native = wnd->native;
    }
    if (native)
        GdiX11Present(native, picture);
    return true;
}

bool GdiWndPresentSwap(uint32_t window, GdiBitmap* picture) {
    if (!picture || !picture->pixels)
        return false;
    Layer& layer = GetLayer();
    uintptr_t native;
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd)
            return false;
        native = wnd->native;
    }
    // The display first, from the caller's own picture: after the swap the window's surface
    // may be read or drawn by other threads.
    if (native)
        GdiX11Present(native, *picture);
    // The lock was released while the display was drawn, so the window may be gone by now and has
    // to be looked up again; the earlier pointer must not be used.
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    if (!wnd)
        return false;
    if (!FitSurface(&wnd->surface, *picture))
        return false;
    // The window takes over the caller's pixels and the caller gets the former surface, which
    // FitSurface has made the same size. The caller can draw its next picture there, but must not
    // expect the old contents.
    std::swap(wnd->surface, *picture);
    ++wnd->presents;
    return true;
}

bool GdiWndReadScreen(uint32_t window, GdiBitmap* picture) {
    Layer& layer = GetLayer();
    uintptr_t native;
    int32_t width, height;
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd || !wnd->native)
            return false;
        native = wnd->native;
        // The size comes from the last presented picture and not from the window rectangle, so
        // there must have been a present before the screen can be read.
        width = wnd->surface.width;
        height = wnd->surface.height;
    }
    if (width <= 0 || !GdiBitmapCreate(picture, width, height))
        return false;
    return GdiX11ReadBack(native, picture);
}

uint64_t GdiWndPresents(uint32_t window) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    return wnd ? wnd->presents : 0;
}

const GdiBitmap* GdiWndGetSurface(uint32_t window) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    // The bitmap remains the window's: the caller must not free it, and the pointer ends with the
    // window.
    return wnd && wnd->surface.pixels ? &wnd->surface : nullptr;
}

bool GdiWndDump(uint32_t window, const char* path) {
    if (!path)
        return false;
    // A private copy is taken under the lock, so encoding and writing the file hold up no other
    // thread.
    GdiBitmap copy;
    {
        Layer& layer = GetLayer();
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd || !wnd->surface.pixels ||
            !GdiBitmapCreate(&copy, wnd->surface.width, wnd->surface.height))
            return false;
        GdiBlit(&copy, 0, 0, wnd->surface, {0, 0, copy.width, copy.height});
    }
    size_t length = strlen(path);
    // Only a lower-case ".png" ending selects PNG; every other path is written as PPM.
    bool png = length >= 4 && strcmp(path + length - 4, ".png") == 0;
    bool written = png ? GdiBitmapWritePng(copy, path) : GdiBitmapWritePpm(copy, path);
    GdiBitmapFree(&copy);
    return written;
}

bool GdiWndSetTimer(uint32_t window, uint32_t id, uint32_t periodMs) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    if (!wnd)
        return false;
    Timer timer = {id, periodMs, Clock::now() + std::chrono::milliseconds(periodMs), false};
    for (Timer& existing : wnd->timers) {
        if (existing.id == id) {
            // Setting an existing id restarts it with the new period but keeps the waiting mark,
            // since its earlier message may still be queued and a second one must not join it.
            timer.waiting = existing.waiting;
            existing = timer;
            return true;
        }
    }
    wnd->timers.push_back(timer);
    return true;
}

bool GdiWndKillTimer(uint32_t window, uint32_t id) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    if (!wnd)
        return false;
    for (size_t i = 0; i < wnd->timers.size(); ++i) {
        if (wnd->timers[i].id == id) {
            // Only the timer goes; a WM_TIMER that is already queued is still delivered.
            wnd->timers.erase(wnd->timers.begin() + i);
            return true;
        }
    }
    return false;
}

bool GdiWndHasTimers(uint32_t window) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    for (auto& wnd : layer.windows) {
        // Window 0 asks about all windows together.
        if ((!window || wnd->handle == window) && !wnd->timers.empty())
            return true;
    }
    return false;
}

// Fires the window's timers at once without regard to their due time, and returns how many
// messages were posted. Timers with a message still queued are skipped and not counted.
unsigned GdiWndFireTimers(uint32_t window) {
    std::vector<uint32_t> ids;
    {
        Layer& layer = GetLayer();
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd)
            return 0;
        for (Timer& timer : wnd->timers) {
            if (timer.waiting)
                continue;
            timer.waiting = true;
            timer.due = Clock::now() + std::chrono::milliseconds(timer.period);
            ids.push_back(timer.id);
        }
    }
    for (uint32_t id : ids)
        OsWinPostMessage(window, WM_TIMER, id, 0);
    return unsigned(ids.size());
}

void GdiWndPoll() {
    if (DisplayOpen())
        GdiX11Poll();
    struct Due {
        uint32_t window;
        uint32_t id;
    };
    // Due timers are collected under the lock and posted after it.
    std::vector<Due> due;
    {
        Layer& layer = GetLayer();
        std::lock_guard<std::mutex> lock(layer.mutex);
        Clock::time_point now = Clock::now();
        for (auto& wnd : layer.windows) {
            for (Timer& timer : wnd->timers) {
                if (timer.waiting || now < timer.due)
                    continue;
                timer.waiting = true;
                // The next time counts from now, not from the missed due time. A 10 ms timer
                // polled 35 ms late fires once and is next due 10 ms from now; the missed periods
                // aren't made up.
                timer.due = now + std::chrono::milliseconds(timer.period);
                due.push_back({wnd->handle, timer.id});
            }
        }
    }
    for (const Due& d : due)
        OsWinPostMessage(d.window, WM_TIMER, d.id, 0);
}

// Returns true once a message is queued, and false when the program is quitting or there is
// nothing to wait for. Each round polls first, so events and timers that are already due never
// cost a sleep.
bool GdiWndWaitMessage() {
    for (;;) {
        GdiWndPoll();
        if (OsWinQueuedMessages())
            return true;
        // The program is quitting: whoever waits must see it now, not at the next event.
        if (OsSignalQuitRequested())
            return false;
        std::optional<Clock::duration> timer = NextTimer();
        // An open display without a native window brings no window events, so the wait then goes
        // by the timers alone.
        bool display = DisplayOpen() && AnyNativeWindow();
        if (!display && !timer)
            return false;
        if (display) {
            int32_t wait = DISPLAY_WAIT_MS;
            if (timer) {
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*timer).count();
                // With a timer due in 20 ms the wait is 20, with one due in 200 ms it is 50.
                wait = int32_t(std::min<int64_t>(ms, wait));
            }
            GdiX11Wait(wait);
        } else {
            // Rounded up, so that a remainder of 0.4 ms sleeps 1 ms rather than spinning on zero
            // waits until the timer is due.
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(*timer).count();
            pollfd quit = {OsSignalQuitWakeFd(), POLLIN, 0};
            // A negative descriptor means there is nothing to watch, and poll then serves as a
            // plain sleep.
            poll(&quit, quit.fd >= 0 ? 1 : 0, int(std::min<int64_t>(ms, INT32_MAX)));
        }
    }
}

bool GdiWndPostMouse(uint32_t window, uint32_t message, int32_t x, int32_t y) {
    if (!GdiWndIsWindow(window))
        return false;
    OsPoint screen = {x, y};
    // The position is given in client coordinates. The cursor is moved to the matching screen
    // point before the message is posted, so code that asks for the cursor agrees with the
    // message.
    if (OsWinClientToScreen(window, &screen))
        OsWinSetCursorPos(screen.x, screen.y);
    OsWinPostMessage(window, message, 0, PackPoint(x, y));
    return true;
}

bool GdiWndPostClick(uint32_t window, int32_t x, int32_t y) {
    // The move comes first, as with a real mouse, so the window has seen the pointer arrive before
    // the button goes down. A failed step stops the rest.
    return GdiWndPostMouse(window, WM_MOUSEMOVE, x, y) &&
           GdiWndPostMouse(window, WM_LBUTTONDOWN, x, y) &&
           GdiWndPostMouse(window, WM_LBUTTONUP, x, y);
}

bool GdiWndPostWheel(uint32_t window, int32_t x, int32_t y, int32_t notches) {
    OsPoint screen = {x, y};
    if (!GdiWndIsWindow(window) || !OsWinClientToScreen(window, &screen))
        return false;
    // The signed distance goes into the high half of wParam: one notch back is -120, or 0xFF88,
    // giving 0xFF880000. Unlike the other mouse messages, the wheel carries screen coordinates in
    // lParam.
    uint32_t delta = uint32_t(uint16_t(int16_t(notches * WHEEL_DELTA)));
    OsWinPostMessage(window, WM_MOUSEWHEEL, delta << 16, PackPoint(screen.x, screen.y));
    return true;
}

bool GdiWndPostKey(uint32_t window, uint32_t vk, bool up) {
    if (!GdiWndIsWindow(window) || vk == 0 || vk > 0xFF)
        return false;
    // Read before the key state is changed below, since it tells a first press from a repeat.
    bool wasDown = OsWinIsKeyDown(vk);
    // The low word is a repeat count of 1, and the scan code starts at bit 16.
    uint32_t lParam = 1 | (OsKeyMapVkToScanUs(vk) << 16);
    if (IsExtendedVk(vk))
        lParam |= OS_KEY_EXTENDED_BIT;
    if (up)
        lParam |= OS_KEY_PREVIOUS_BIT | OS_KEY_RELEASE_BIT;
    else if (wasDown)
        lParam |= OS_KEY_PREVIOUS_BIT;
    // With Alt held the window system sends the system variants, as for Alt itself.
    bool alt = vk == VK_MENU || OsWinIsKeyDown(VK_MENU);
    uint32_t message = up ? (alt ? WM_SYSKEYUP : WM_KEYUP) : (alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
    // The key state changes when the message is posted, not when it is dispatched, so a following
    // GdiWndPostKey already sees a held Alt.
    OsWinSetKeyDown(vk, !up);
    OsWinPostMessage(window, message, vk, lParam);
    return true;
}

bool GdiWndPostKeyPress(uint32_t window, uint32_t vk) {
    return GdiWndPostKey(window, vk, false) && GdiWndPostKey(window, vk, true);
}

bool GdiWndPostChar(uint32_t window, char16_t ch) {
    if (!GdiWndIsWindow(window))
        return false;
    OsWinPostMessage(window, WM_CHAR, ch, 1);
    return true;
}

bool GdiWndPostText(uint32_t window, const char* text) {
    if (!text || !GdiWndIsWindow(window))
        return false;
    size_t bytes = strlen(text);
    for (size_t pos = 0; pos < bytes;) {
        auto lead = uint8_t(text[pos]);
        // The lead byte of the UTF-8 text gives the length of the sequence. A stray continuation
        // byte counts as one, and a sequence cut off by the end of the text is posted byte by
        // byte, so nothing is read past the end.
        size_t count = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (pos + count > bytes)
            count = 1;
        // The mask removes the length bits of the lead byte. For C3 A9 the count is 2: C3 & 1F
        // leaves 3, and 3 shifted by six with 29 added gives E9.
        char32_t c = count == 1 ? lead : lead & (0xFF >> (count + 1));
        for (size_t i = 1; i < count; ++i)
            c = (c << 6) | (uint8_t(text[pos + i]) & 0x3F);
        pos += count;
        if (c >= 0x10000) {
            // Characters beyond 16 bits go out as two WM_CHAR messages, a surrogate pair: 1F600
            // less 10000 is F600, which gives D83D and then DE00.
            c -= 0x10000;
            GdiWndPostChar(window, char16_t(0xD800 + (c >> 10)));
            GdiWndPostChar(window, char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            GdiWndPostChar(window, char16_t(c));
        }
    }
    return true;
}

bool GdiWndPostClose(uint32_t window) {
    if (!GdiWndHasCloseButton(window))
        return false;
    // Posts the same command as the close button, so the procedure can still refuse it on the way
    // through GdiWndDefProc.
    OsWinPostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}

void GdiWndSetPriorityClass(uint32_t priorityClass) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    layer.priorityClass = priorityClass;
}

uint32_t GdiWndGetPriorityClass() {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    return layer.priorityClass;
}

void GdiWndReset() {
    std::vector<std::unique_ptr<Wnd>> gone;
    {
        Layer& layer = GetLayer();
        std::lock_guard<std::mutex> lock(layer.mutex);
        // The list is emptied under the lock and the records are destroyed at the end of the
        // function. The procedures get no WM_DESTROY from this, as LayerProc no longer finds their
        // windows. A forced headless mode stays in force.
        gone.swap(layer.windows);
        layer.screenWidth = GDI_HEADLESS_SCREEN_WIDTH;
        layer.screenHeight = GDI_HEADLESS_SCREEN_HEIGHT;
        layer.priorityClass = NORMAL_PRIORITY_CLASS;
    }
    IGdiWndResetDevice();
    for (auto& wnd : gone) {
        if (wnd->native)
            GdiX11DestroyWindow(wnd->native);
    }
}

namespace {

// Runs f on the window's record under the lock; false when the window is gone.
template <typename F> bool WithWnd(uint32_t window, F f) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    if (!wnd)
        return false;
    // The function runs with the lock held, so it may only touch the record. Callers copy out what
    // they need and make display and queue calls afterwards.
    f(*wnd);
    return true;
}

} // namespace

uint32_t GdiWndGetStyleWord(uint32_t window) {
    uint32_t style = 0;
    WithWnd(window, [&](Wnd& w) { style = w.styleWord | (w.visible ? GDI_STYLE_VISIBLE : 0); });
    return style;
}

bool GdiWndSetStyleWord(uint32_t window, uint32_t style) {
    OsRect client;
    uintptr_t native = 0;
    bool frameless = false;
    if (!WithWnd(window, [&](Wnd& w) {
            // The visible bit is dropped, so a style word can't show or hide the window; only
            // GdiWndShow does.
            w.styleWord = style & ~GDI_STYLE_VISIBLE;
            // All bits of the caption style must be set for a frame. The outer rectangle stays as
            // it is, so a framed window of 100 by 100 goes from a client of 94 by 72 to the full
            // 100 by 100 when it loses its caption.
            w.frameless = (style & GDI_STYLE_CAPTION) != GDI_STYLE_CAPTION;
            client = ClientOf(w.windowRect, w.frameless);
            native = w.native;
            frameless = w.frameless;
        }))
        return false;
    OsWinSetScreenRect(window, client);
    if (native)
        GdiX11SetDecorated(native, !frameless);
    return true;
}

bool GdiWndShow(uint32_t window, bool show) {
    bool headless = false;
    if (!WithWnd(window, [&](Wnd& w) {
            w.visible = show;
            headless = !w.native;
        }))
        return false;
    // Without a display no window manager hands the shown window the keyboard focus, and
    // relative mouse input (a look drag) centres the pointer in the focused window.
    if (show && headless && !OsWinGetFocus())
        OsWinSetFocus(window);
    return true;
}

bool GdiWndIsVisible(uint32_t window) {
    bool visible = false;
    WithWnd(window, [&](Wnd& w) { visible = w.visible; });
    return visible;
}

bool GdiWndSetTopmost(uint32_t window, bool topmost) {
    return WithWnd(window, [&](Wnd& w) { w.topmost = topmost; });
}

bool GdiWndIsTopmost(uint32_t window) {
    bool topmost = false;
    WithWnd(window, [&](Wnd& w) { topmost = w.topmost; });
    return topmost;
}

bool GdiWndSetParent(uint32_t window, uint32_t parent) {
    // Parent 0 detaches the window. A window can't be its own parent, and any other parent has to
    // exist at the time of the call.
    if (parent == window || (parent != 0 && !GdiWndIsWindow(parent)))
        return false;
    return WithWnd(window, [&](Wnd& w) { w.parent = parent; });
}

uint32_t GdiWndGetParent(uint32_t window) {
    uint32_t parent = 0;
    WithWnd(window, [&](Wnd& w) { parent = w.parent; });
    return parent;
}

bool GdiWndGetClientScreenRect(uint32_t window, OsRect* rect) {
    if (!rect)
        return false;
    return WithWnd(window, [&](Wnd& w) { *rect = ClientOf(w.windowRect, w.frameless); });
}

bool GdiWndSetWindowRect(uint32_t window, const OsRect& windowRect) {
    OsRect client;
    uintptr_t native = 0;
    bool sized = false;
    if (!WithWnd(window,
                 [&](Wnd& w) {
                     client = ClientOf(windowRect, w.frameless);
                     // A rectangle that leaves no client area is refused and the old one stays. A
                     // framed window therefore has to be wider than 6 and taller than 28 pixels.
                     sized = client.right > client.left && client.bottom > client.top;
                     if (sized)
                         w.windowRect = windowRect;
                     native = w.native;
                 }) ||
        !sized)
        return false;
    OsWinSetScreenRect(window, client);
    if (native) {
        GdiX11Move(native, client.left, client.top);
        GdiX11Resize(native, client.right - client.left, client.bottom - client.top);
    }
    // The move is reported before the size, and both only after the record, the queue and the
    // display have the new rectangle.
    OsWinSendMessage(window, WM_MOVE, 0, PackPoint(client.left, client.top));
    OsWinSendMessage(window, WM_SIZE, 0,
                     PackPoint(client.right - client.left, client.bottom - client.top));
    GdiWndInvalidate(window);
    return true;
}

bool GdiWndSetClassCursor(uint32_t window, uint32_t cursor) {
    uintptr_t native = 0;
    if (!WithWnd(window, [&](Wnd& w) {
            w.classCursor = cursor;
            native = w.native;
        }))
        return false;
    // The window keeps a copy, so destroying the cursor later leaves the class's in place. A
    // class set to no cursor shows none, as the system's own would once nothing set one.
    GdiCursorImage image{1, 1, 0, 0, 0, {0xFF, 0x00}, {}};
    if (native) {
        // A cursor's own picture replaces the blank one; with cursor 0 the blank one is handed
        // over as it is. A headless window only remembers the handle.
        if (cursor)
            GdiWndGetCursorImage(cursor, &image);
        IGdiWndSetClassImage(native, &image);
    }
    return true;
}

uint32_t GdiWndGetClassCursor(uint32_t window) {
    uint32_t cursor = 0;
    WithWnd(window, [&](Wnd& w) { cursor = w.classCursor; });
    return cursor;
}

uint32_t GdiWndFromNative(uintptr_t native) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    for (auto& wnd : layer.windows) {
        // Headless windows all have native 0, so a search for 0 must not match one of them.
        if (native && wnd->native == native)
            return wnd->handle;
    }
    return 0;
}

std::vector<uintptr_t> IGdiWndNatives() {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    // Returned as a copy, so the caller can go through it without holding the lock.
    std::vector<uintptr_t> natives;
    for (auto& wnd : layer.windows) {
        if (wnd->native)
            natives.push_back(wnd->native);
    }
    return natives;
}

bool GdiWndHasCloseButton(uint32_t window) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    Wnd* wnd = layer.Find(window);
    return wnd && (wnd->style & GDI_WS_SYSMENU);
}

void GdiWndNativeMoved(uint32_t window, int32_t clientLeft, int32_t clientTop) {
    OsRect client;
    {
        Layer& layer = GetLayer();
        std::lock_guard<std::mutex> lock(layer.mutex);
        Wnd* wnd = layer.Find(window);
        if (!wnd)
            return;
        OsRect& r = wnd->windowRect;
        int32_t width = r.right - r.left;
        int32_t height = r.bottom - r.top;
        // The display reports where the client area went; only a framed window's own frame
        // lies around it.
        r.left = wnd->frameless ? clientLeft : clientLeft - FRAME_BORDER;
        // This undoes ClientOf: a framed client reported at (103, 125) puts the window at (100,
        // 100). The size is carried over unchanged.
        r.top = wnd->frameless ? clientTop : clientTop - FRAME_BORDER - FRAME_CAPTION;
        r.right = r.left + width;
        r.bottom = r.top + height;
        client = ClientOf(r, wnd->frameless);
    }
    // The display has already moved the window, so only the record and the queue follow, with no
    // GdiX11Move. WM_MOVE is posted here, where GdiWndMove sends it, so the procedure doesn't run
    // inside this call.
    OsWinSetScreenRect(window, client);
    OsWinPostMessage(window, WM_MOVE, 0, PackPoint(client.left, client.top));
}

void GdiWndNativeMinimized(uint32_t window, bool minimized) {
    Layer& layer = GetLayer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    // Only records what the display reports; asking the display to minimize or restore is left to
    // GdiWndMinimize and GdiWndRestore.
    if (Wnd* wnd = layer.Find(window))
        wnd->minimized = minimized;
}
