#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ime/imeapi.h"
#include "base/os/win32/osinput.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9overlay.h"
#include "platform/gdi/gdiwnd.h"

namespace {

uint32_t Metric(const DxContext* context, uint32_t metric) {
    uint32_t value = 0;
    IDxDeviceGetMetric(context, metric, &value);
    return value;
}

// A change the user made: stored for the current mode and marked pending.
void Notify(const DxContext* context, uint32_t metric, uint32_t value) {
    if (IDxCore().deviceSetModeMetric)
        IDxCore().deviceSetModeMetric(context->deviceId, context->devMode, metric, value, 1);
}

void SetMode(const DxContext* context, uint32_t mode) {
    if (IDxCore().deviceSetMode)
        IDxCore().deviceSetMode(context->deviceId, mode, 0);
}

uint32_t ParentWindow(const DxContext* context) {
    void* parent = IDxCore().deviceGetOwnerWindow
                       ? IDxCore().deviceGetOwnerWindow(context->deviceId)
                       : nullptr;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parent));
}

int32_t Low16(uint32_t value) {
    return static_cast<int16_t>(value & 0xFFFF);
}

int32_t High16(uint32_t value) {
    return static_cast<int16_t>(value >> 16);
}

// The invisible cursor the window class starts with.
uint32_t InvisibleCursor() {
    GdiCursorImage image{};
    GdiWndGetCursorSize(&image.width, &image.height);
    size_t row = (static_cast<size_t>(image.width) + 7) / 8;
    image.mask.assign(row * image.height, 0xFF);  // AND plane: keep the screen
    image.mask.resize(2 * row * image.height, 0); // XOR plane: change nothing
    return GdiWndCreateCursor(image);
}

bool Apply(DxContext* context, uint32_t changes) {
    return IDxDeviceApplyChanges(context, changes) != 0;
}

// Alt+Enter: between windowed and full screen, falling back as far as needed.
void ToggleFullScreen(DxContext* context) {
    uint32_t previous = context->devMode;
    uint32_t next = previous == GR_MODE_WINDOWED ? GR_MODE_FULLSCREEN : GR_MODE_WINDOWED;
    SetMode(context, next);
    if (Apply(context, DX_CHANGE_RESET))
        return;
    if (previous == GR_MODE_WINDOWED) {
        uint32_t refresh = Metric(context, DX_METRIC_REFRESH);
        if (IDxCore().deviceSetModeMetric)
            IDxCore().deviceSetModeMetric(context->deviceId, next, DX_METRIC_REFRESH, 0, 0);
        if (Apply(context, DX_CHANGE_RESET))
            return;
        if (IDxCore().deviceSetModeMetric)
            IDxCore().deviceSetModeMetric(context->deviceId, next, DX_METRIC_REFRESH, refresh, 0);
    }
    SetMode(context, previous);
    Apply(context, DX_CHANGE_RESET);
}

void Maximise(DxContext* context) {
    if (GdiWndIsMinimized(context->devWindow))
        GdiWndRestore(context->devWindow);
    uint32_t previous = context->devMode;
    SetMode(context, GR_MODE_FULLSCREEN);
    if (!Apply(context, DX_CHANGE_RESET)) {
        SetMode(context, previous);
        Apply(context, DX_CHANGE_RESET);
    }
}

void ActivateApp(DxContext* context, bool active) {
    if (active) {
        context->stickySize = 8;
        context->stickyFlags = GdiWndGetStickyKeys();
        if (context->stickyFlags & GDI_STICKYKEYS_HOTKEY)
            GdiWndSetStickyKeys(context->stickyFlags & ~GDI_STICKYKEYS_HOTKEY);
        GdiWndClipCursor(context->devMode == GR_MODE_FULLSCREEN ? &context->client : nullptr);
        return;
    }
    if (context->stickyFlags & GDI_STICKYKEYS_HOTKEY) {
        GdiWndSetStickyKeys(context->stickyFlags);
        context->stickyFlags = 0;
        context->stickySize = 0;
    }
    GdiWndClipCursor(nullptr);
}

// One message of the table; true when handled, with the result.
bool Handle(DxContext* context, uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam,
            intptr_t* result) {
    bool full = context->devMode == GR_MODE_FULLSCREEN;
    switch (message) {
    case WM_CREATE:
        IDxDeviceRefreshDesktop(context);
        return false;
    case WM_DESTROY:
        IDxDeviceShownWindowGone(context);
        ImeShutdown(window);
        context->devWindow = 0;
        context->monitor = 0;
        GdiWndClipCursor(nullptr);
        return false;
    case WM_MOVE:
        if (IDxDeviceUpdating() || GdiWndIsMinimized(window))
            return false;
        Notify(context, DX_METRIC_X, static_cast<uint32_t>(Low16(lParam)));
        Notify(context, DX_METRIC_Y, static_cast<uint32_t>(High16(lParam)));
        if (context->devMode == GR_MODE_WINDOWED &&
            GdiWndMonitorFromWindow(window) != context->monitor)
            Notify(context, DX_METRIC_WIDTH, Metric(context, DX_METRIC_WIDTH));
        return false;
    case WM_SIZE:
        if (wParam == 1 || wParam == 2 || IDxDeviceUpdating())
            return false;
        Notify(context, DX_METRIC_WIDTH, static_cast<uint32_t>(Low16(lParam)));
        Notify(context, DX_METRIC_HEIGHT, static_cast<uint32_t>(High16(lParam)));
        return false;
    case WM_CLOSE:
        return true;
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_ACTIVATEAPP:
        ActivateApp(context, wParam != 0);
        return false;
    case WM_SETCURSOR:
        return (context->adapter.compatFlags & DX_COMPAT_OWN_CURSOR) != 0;
    case WM_DISPLAYCHANGE:
        if (context->devMode == GR_MODE_WINDOWED) {
            if (IDxDeviceUpdating())
                context->pendingChanges = DX_CHANGE_DISPLAY;
            else
                IDxDeviceApplyChanges(context, DX_CHANGE_DISPLAY);
        } else if (full) {
            IDxDeviceRefreshDesktop(context);
        }
        return false;
    case WM_NCHITTEST:
        if (!full)
            return false;
        *result = 1;
        return true;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MAXIMIZE) {
            Maximise(context);
            return true;
        }
        if ((wParam & 0xFFF0) == SC_KEYMENU) {
            if (lParam == 13 && context->devMode != GR_MODE_HIDDEN)
                ToggleFullScreen(context);
            return true;
        }
        return false;
    case WM_CHAR:
        if (wParam == 9 && context->overlay != nullptr)
            IDxPerfOverlaySelect(context->overlay, OsInputIsShiftDown(2) ? 1 : 0);
        return false;
    case WM_SYSCHAR:
        if (context->overlay != nullptr)
            IDxPerfOverlayKey(context->overlay, wParam);
        return false;
    case WM_MOUSEMOVE:
        if (context->cursor != 0)
            GdiWndSetCursor(context->cursor);
        return false;
    default:
        return false;
    }
}

} // namespace

uint32_t IDxWindowCreate(DxContext* context) {
    uint32_t invisible = InvisibleCursor();
    if (uint32_t other = GdiWndFindClass("VUZ Class")) {
        GdiWndShow(other, false);
        OsWinSendMessage(other, WM_DESTROY, 0, 0);
        OsWinSendMessage(other, WM_NCDESTROY, 0, 0);
    }
    GdiWndGetWorkArea(&context->workArea);
    ImeInitialize();
    const char* title =
        IDxCore().deviceGetTitle ? IDxCore().deviceGetTitle(context->deviceId) : nullptr;
    uint32_t window = GdiWndCreate(title ? title : "Untitled", context->workArea,
                                   GDI_WS_SYSMENU | GDI_WS_MINIMIZEBOX, IDxWindowProc,
                                   reinterpret_cast<uintptr_t>(context));
    // Until the game sets a cursor of its own, none shows over the window.
    if (window)
        GdiWndSetClassCursor(window, invisible);
    GdiWndDestroyCursor(invisible);
    if (window == 0)
        return 0;
    context->devWindow = window;
    GdiWndSetClassName(window, "Tolvanor_Dx_Window_Class");
    GdiWndSetStyleWord(window, GDI_STYLE_OVERLAPPED);
    ImeSetWindow(window);
    OsRect outer, inner;
    GdiWndGetWindowRect(window, &outer);
    GdiWndGetClientScreenRect(window, &inner);
    context->client = inner;
    context->margins = {inner.left - outer.left, inner.top - outer.top, outer.right - inner.right,
                        outer.bottom - inner.bottom};
    return 1;
}

void IDxWindowRestyle(DxContext* context) {
    ASSERTMSG(context->devWindow != 0, "context->devWindow");
    ASSERTMSG(GdiWndIsWindow(context->devWindow), "IsWindow(context->devWindow)");
    if (GdiWndIsMinimized(context->devWindow))
        return;
    uint32_t style;
    bool topmost = false;
    if (uint32_t parent = ParentWindow(context)) {
        GdiWndSetParent(context->devWindow, parent);
        style = GDI_STYLE_CHILD;
    } else if (context->devMode == GR_MODE_FULLSCREEN) {
        style = GDI_STYLE_POPUP_SYSMENU;
        topmost = true;
    } else if (context->devMode == GR_MODE_WINDOWED) {
        GdiWndClipCursor(nullptr);
        style = Metric(context, DX_METRIC_WINDOW_KIND) == 0 ? GDI_STYLE_OVERLAPPED : 0;
    } else {
        return;
    }
    GdiWndSetStyleWord(context->devWindow, style);
    GdiWndSetTopmost(context->devWindow, topmost);
}

void IDxWindowPlace(DxContext* context, uint32_t changes) {
    int32_t x = 0, y = 0, width = 256, height = 256;
    if (context->devMode == GR_MODE_FULLSCREEN) {
        width = static_cast<int32_t>(context->desktop.width);
        height = static_cast<int32_t>(context->desktop.height);
    } else if (context->devMode == GR_MODE_WINDOWED) {
        width = context->client.right - context->client.left;
        height = context->client.bottom - context->client.top;
        x = static_cast<int32_t>(Metric(context, DX_METRIC_X));
        y = static_cast<int32_t>(Metric(context, DX_METRIC_Y));
    }
    uint32_t value = 0;
    if (IDxDeviceGetMetric(context, DX_METRIC_WIDTH, &value))
        width = static_cast<int32_t>(value);
    if (IDxDeviceGetMetric(context, DX_METRIC_HEIGHT, &value))
        height = static_cast<int32_t>(value);
    context->monitor = GdiWndMonitorFromWindow(context->devWindow);
    if (context->devMode == GR_MODE_WINDOWED) {
        OsRect screen, work;
        if (!GdiWndGetMonitorInfo(context->monitor, &screen, &work)) {
            screen = {0, 0, int32_t(context->desktop.width), int32_t(context->desktop.height)};
            work = context->workArea;
        }
        uint32_t kind = Metric(context, DX_METRIC_WINDOW_KIND);
        const OsRect* whole = kind == 1 ? &work : kind == 2 ? &screen : nullptr;
        if (whole != nullptr) {
            x = whole->left;
            y = whole->top;
            width = whole->right - whole->left;
            height = whole->bottom - whole->top;
        } else {
            int32_t t = ParentWindow(context) ? 0 : context->margins.top;
            int32_t workWidth = work.right - work.left;
            int32_t storedWidth = context->workArea.right - context->workArea.left;
            width = std::min(width, std::max(workWidth, storedWidth));
            height = std::min(height, work.bottom - work.top - t);
            if (changes & 0x80000) {
                x = work.left;
                y = work.top + t;
            } else {
                if (context->monitor != 0)
                    x = std::clamp(x, std::min(work.left + t - width, work.right - t),
                                   work.right - t);
                y = std::clamp(y, work.top + t, std::max(work.top + t, work.bottom));
            }
        }
    }
    context->client = {x, y, x + width, y + height};
    IDxDevicePublish(context, context->devMode, DX_METRIC_X, static_cast<uint32_t>(x));
    IDxDevicePublish(context, context->devMode, DX_METRIC_Y, static_cast<uint32_t>(y));
    IDxDevicePublish(context, context->devMode, DX_METRIC_WIDTH, static_cast<uint32_t>(width));
    IDxDevicePublish(context, context->devMode, DX_METRIC_HEIGHT, static_cast<uint32_t>(height));
}

void IDxWindowMove(DxContext* context) {
    if (context->devMode == GR_MODE_HIDDEN)
        return;
    auto x = static_cast<int32_t>(Metric(context, DX_METRIC_X));
    auto y = static_cast<int32_t>(Metric(context, DX_METRIC_Y));
    auto width = static_cast<int32_t>(Metric(context, DX_METRIC_WIDTH));
    auto height = static_cast<int32_t>(Metric(context, DX_METRIC_HEIGHT));
    if (context->devMode == GR_MODE_FULLSCREEN) {
        ASSERTMSG(!x, "!x");
        ASSERTMSG(!y, "!y");
        OsWinSendMessage(context->devWindow, WM_SIZE, 2,
                         (static_cast<uint32_t>(height) << 16) |
                             (static_cast<uint32_t>(width) & 0xFFFF));
        return;
    }
    OsRect rect = {x, y, x + width, y + height};
    if (!ParentWindow(context) && Metric(context, DX_METRIC_WINDOW_KIND) == 0)
        rect = {x - context->margins.left, y - context->margins.top,
                x + width + context->margins.right, y + height + context->margins.bottom};
    GdiWndSetWindowRect(context->devWindow, rect);
}

intptr_t IDxWindowProc(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    auto* context = reinterpret_cast<DxContext*>(GdiWndGetUserData(window));
    intptr_t result = 0;
    bool handled = context != nullptr && Handle(context, window, message, wParam, lParam, &result);
    if (context != nullptr && context->devMode != GR_MODE_HIDDEN && message != WM_DESTROY) {
        if (OsInputWindowMsg(window, message, wParam, lParam) != 0 || handled)
            return result;
    } else if (handled) {
        return result;
    }
    return GdiWndDefProc(window, message, wParam, lParam);
}

DdiResult IDxWindowDestroy(DxContext* context) {
    if (context->devWindow == 0)
        return DDI_OK;
    GdiWndDestroy(context->devWindow);
    ASSERTMSG(context->devWindow == 0, "!context->devWindow");
    return DDI_OK;
}

DdiResult IDxWindowOperation(DxContext* context, const DdiCommand* cmd) {
    uint32_t operation = DdiGetU32(cmd, 8);
    if (operation > IME_CMD_COMPLETE_COMPOSITION)
        FATAL("No valid case for switch variable 'command'");
    if (context->devWindow != 0)
        ImeExecute(context->devWindow, operation, DdiGetU32(cmd, 12), DdiGetU32(cmd, 16));
    return DDI_OK;
}
