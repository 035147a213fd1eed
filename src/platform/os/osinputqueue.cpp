#include "platform/os/osinputqueue.h"
#include "platform/os/ospointer.h"

#include "platform/os/osinputlayout.h"

#include <deque>
#include <mutex>
#include <vector>

namespace {

struct Window {
    uint32_t handle;
    OsWindowProc proc;
    OsRect rect;
    bool destroying;
    bool tracking;
};

struct WindowSystem {
    std::mutex mutex;
    std::vector<Window> windows;
    std::deque<OsWindowMsg> queue;
    uint32_t nextHandle = 1;
    uint32_t capture = 0;
    uint32_t focus = 0;
    OsPoint cursor = {0, 0};
    void (*cursorMover)(int32_t x, int32_t y) = nullptr;
    int cursorCount = 0;
    bool keyDown[OS_VK_COUNT] = {};
    bool keyToggled[OS_VK_COUNT] = {};

    Window* Find(uint32_t handle) {
        for (Window& window : windows) {
            if (window.handle == handle)
                return &window;
        }
        return nullptr;
    }
};

WindowSystem& GetSystem() {
    static WindowSystem s_system;
    return s_system;
}

OsWindowProc FindProc(uint32_t handle) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    Window* window = sys.Find(handle);
    return window ? window->proc : nullptr;
}

// The keys that a keyboard reaches only through the E0 prefix.
bool IsExtendedVk(uint32_t vk) {
    return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || vk == 0x6F || vk == 0xA3 ||
           vk == 0xA5;
}

} // namespace

uint32_t OsWinCreate(OsWindowProc proc, const OsRect& screenRect) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    uint32_t handle = sys.nextHandle++;
    sys.windows.push_back({handle, proc, screenRect, false, false});
    return handle;
}

bool OsWinDestroy(uint32_t handle) {
    WindowSystem& sys = GetSystem();
    OsWindowProc proc;
    {
        std::lock_guard<std::mutex> lock(sys.mutex);
        Window* window = sys.Find(handle);
        if (!window || window->destroying)
            return false;
        window->destroying = true;
        proc = window->proc;
    }
    if (proc)
        proc(handle, WM_DESTROY, 0, 0);
    std::lock_guard<std::mutex> lock(sys.mutex);
    for (size_t i = 0; i < sys.windows.size(); ++i) {
        if (sys.windows[i].handle == handle) {
            sys.windows.erase(sys.windows.begin() + i);
            break;
        }
    }
    if (sys.capture == handle)
        sys.capture = 0;
    if (sys.focus == handle)
        sys.focus = 0;
    return true;
}

bool OsWinIsWindow(uint32_t handle) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    return sys.Find(handle) != nullptr;
}

bool OsWinIsDestroying(uint32_t handle) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    const Window* window = sys.Find(handle);
    return window != nullptr && window->destroying;
}

bool OsWinSetScreenRect(uint32_t handle, const OsRect& screenRect) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    Window* window = sys.Find(handle);
    if (!window)
        return false;
    window->rect = screenRect;
    return true;
}

bool OsWinGetClientRect(uint32_t handle, OsRect* rect) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    Window* window = sys.Find(handle);
    if (!window || !rect)
        return false;
    *rect = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    return true;
}

bool OsWinClientToScreen(uint32_t handle, OsPoint* point) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    Window* window = sys.Find(handle);
    if (!window || !point)
        return false;
    point->x += window->rect.left;
    point->y += window->rect.top;
    return true;
}

bool OsWinScreenToClient(uint32_t handle, OsPoint* point) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    Window* window = sys.Find(handle);
    if (!window || !point)
        return false;
    point->x -= window->rect.left;
    point->y -= window->rect.top;
    return true;
}

void OsWinPostMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    sys.queue.push_back({window, message, wParam, lParam});
}

void OsWinPostQuitMessage(uint32_t exitCode) {
    OsWinPostMessage(0, WM_QUIT, exitCode, 0);
}

bool OsWinPeekMessage(OsWindowMsg* msg) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    if (sys.queue.empty() || !msg)
        return false;
    *msg = sys.queue.front();
    return true;
}

int OsWinGetMessage(OsWindowMsg* msg) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    if (sys.queue.empty() || !msg)
        return -1;
    *msg = sys.queue.front();
    sys.queue.pop_front();
    return msg->message == WM_QUIT ? 0 : 1;
}

void OsWinTranslateMessage(const OsWindowMsg*) {}

intptr_t OsWinDispatchMessage(const OsWindowMsg* msg) {
    if (!msg)
        return 0;
    return OsWinSendMessage(msg->window, msg->message, msg->wParam, msg->lParam);
}

intptr_t OsWinSendMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    OsWindowProc proc = FindProc(window);
    return proc ? proc(window, message, wParam, lParam) : 0;
}

unsigned OsWinQueuedMessages() {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    return unsigned(sys.queue.size());
}

uint32_t OsWinSetCapture(uint32_t window) {
    WindowSystem& sys = GetSystem();
    uint32_t previous;
    {
        std::lock_guard<std::mutex> lock(sys.mutex);
        if (!sys.Find(window))
            return 0;
        previous = sys.capture;
        sys.capture = window;
    }
    if (previous && previous != window)
        OsWinSendMessage(previous, WM_CAPTURECHANGED, 0, window);
    return previous;
}

bool OsWinReleaseCapture() {
    WindowSystem& sys = GetSystem();
    uint32_t previous;
    {
        std::lock_guard<std::mutex> lock(sys.mutex);
        previous = sys.capture;
        sys.capture = 0;
    }
    if (!previous)
        return false;
    OsWinSendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

uint32_t OsWinGetCapture() {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    return sys.capture;
}

uint32_t OsWinSetFocus(uint32_t window) {
    WindowSystem& sys = GetSystem();
    uint32_t previous;
    {
        std::lock_guard<std::mutex> lock(sys.mutex);
        if (window && !sys.Find(window))
            return 0;
        previous = sys.focus;
        sys.focus = window;
    }
    if (previous == window)
        return previous;
    if (previous)
        OsWinSendMessage(previous, WM_KILLFOCUS, window, 0);
    if (window)
        OsWinSendMessage(window, WM_SETFOCUS, previous, 0);
    return previous;
}

uint32_t OsWinGetFocus() {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    return sys.focus;
}

bool OsWinGetCursorPos(OsPoint* point) {
    if (!point)
        return false;
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    *point = sys.cursor;
    return true;
}

bool OsWinSetCursorPos(int32_t x, int32_t y) {
    WindowSystem& sys = GetSystem();
    void (*mover)(int32_t, int32_t) = nullptr;
    {
        std::lock_guard<std::mutex> lock(sys.mutex);
        sys.cursor = {x, y};
        mover = sys.cursorMover;
    }
    // Relative mouse input measures every move from the position set here: the pointer the
    // user moves must be there too.
    if (mover)
        mover(x, y);
    return true;
}

void OsWinNoteCursorPos(int32_t x, int32_t y) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    sys.cursor = {x, y};
}

void OsWinSetCursorMover(void (*mover)(int32_t x, int32_t y)) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    sys.cursorMover = mover;
}

int OsWinShowCursor(bool show) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    sys.cursorCount += show ? 1 : -1;
    return sys.cursorCount;
}

bool OsWinTrackMouseLeave(uint32_t handle) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    Window* window = sys.Find(handle);
    if (!window)
        return false;
    window->tracking = true;
    return true;
}

void OsWinPointerLeft(uint32_t handle) {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    Window* window = sys.Find(handle);
    if (!window || !window->tracking)
        return;
    window->tracking = false;
    sys.queue.push_back({handle, WM_MOUSELEAVE, 0, 0});
}

void OsWinSetKeyDown(uint32_t vk, bool down) {
    if (vk >= OS_VK_COUNT)
        return;
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    sys.keyDown[vk] = down;
}

void OsWinSetKeyToggled(uint32_t vk, bool on) {
    if (vk >= OS_VK_COUNT)
        return;
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    sys.keyToggled[vk] = on;
}

bool OsWinIsKeyDown(uint32_t vk) {
    if (vk >= OS_VK_COUNT)
        return false;
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    return sys.keyDown[vk];
}

bool OsWinIsKeyToggled(uint32_t vk) {
    if (vk >= OS_VK_COUNT)
        return false;
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    return sys.keyToggled[vk];
}

bool OsWinSendKey(uint32_t vk, bool up) {
    if (vk >= OS_VK_COUNT)
        return false;
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    if (!sys.focus)
        return false;
    uint32_t lParam = 1 | (OsKeyMapVkToScanUs(vk) << 16);
    if (IsExtendedVk(vk))
        lParam |= OS_KEY_EXTENDED_BIT;
    if (up)
        lParam |= OS_KEY_PREVIOUS_BIT | OS_KEY_RELEASE_BIT;
    else if (sys.keyDown[vk])
        lParam |= OS_KEY_PREVIOUS_BIT;
    sys.keyDown[vk] = !up;
    sys.queue.push_back({sys.focus, up ? WM_KEYUP : WM_KEYDOWN, vk, lParam});
    return true;
}

void OsWinReset() {
    WindowSystem& sys = GetSystem();
    std::lock_guard<std::mutex> lock(sys.mutex);
    sys.windows.clear();
    sys.queue.clear();
    sys.capture = 0;
    sys.focus = 0;
    sys.cursor = {0, 0};
    sys.cursorCount = 0;
    for (uint32_t vk = 0; vk < OS_VK_COUNT; ++vk) {
        sys.keyDown[vk] = false;
        sys.keyToggled[vk] = false;
    }
}
