// What the device window asks of the window system beyond plain windows: monitors and their
// work areas, the cursor clip, cursors made from images, and the sticky-keys settings. All of
// it is process state under one lock; nothing here calls a window procedure.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gdi/gdiwnd.h"
#include "platform/gdi/gdiwndint.h"

namespace {

constexpr int32_t CURSOR_SIDE = 32;
constexpr uint32_t STICKYKEYS_DEFAULT = 0x7E; // available, hot key, sound: as a fresh system

// Both rectangles are in screen coordinates. For an added monitor they are stored as the caller
// gave them.
struct Monitor {
    OsRect rect;
    OsRect work;
};

struct Cursor {
    uint32_t handle;
    GdiCursorImage image;
};

struct DeviceState {
    std::mutex mutex;
    std::vector<Monitor> extraMonitors; // beside the primary one, added by tests
    std::vector<Cursor> cursors;
    // Counts up and is not rewound by IGdiWndResetDevice, so 0 stays free for no cursor and a
    // handle from before a reset does not match a newer cursor.
    uint32_t nextCursor = 1;
    // Stored without a lookup in cursors; a handle that matches none shows the class cursor, as 0
    // does.
    uint32_t current = 0;
    // Each window's class cursor, copied when set: shown while no current cursor is.
    std::map<uintptr_t, GdiCursorImage> classImages;
    bool clipped = false;
    // Has a meaning only while clipped is true; freeing the cursor leaves the old values here.
    OsRect clip = {0, 0, 0, 0};
    uint32_t stickyKeys = STICKYKEYS_DEFAULT;
};

DeviceState& State() {
    static DeviceState s_state;
    return s_state;
}

// Worked out afresh on each call, so it follows the current screen size. A headless screen 768
// high has a work area ending at 728, and one lower than the bar ends at 0, not below. Some
// callers hold the state's lock, so what is called here must not try to take it.
Monitor Primary() {
    int32_t width = 0, height = 0;
    GdiWndGetScreenSize(&width, &height);
    Monitor m{{0, 0, width, height}, {0, 0, width, height}};
    if (GdiWndIsHeadless())
        m.work.bottom = std::max(0, height - GDI_HEADLESS_TASKBAR);
    return m;
}

// The shared area in pixels. Both sides are tested because two negative ones would multiply to a
// positive area; rectangles that only touch give 0. For example, x 1500 to 1700 and y 10 to 200
// inside a larger monitor give 200 x 190 = 38000.
int64_t Overlap(const OsRect& a, const OsRect& b) {
    int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// What a window shows: the current cursor's image, else the window's class cursor; false
// for the system's default.
bool ShownImage(uintptr_t native, GdiCursorImage* image) {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const Cursor& c : s.cursors) {
        if (c.handle == s.current) {
            *image = c.image;
            return true;
        }
    }
    auto it = s.classImages.find(native);
    if (it == s.classImages.end())
        return false;
    *image = it->second;
    return true;
}

// Called without the lock: the back end takes its own.
void ShowOn(uintptr_t native) {
    GdiCursorImage image;
    const bool any = ShownImage(native, &image);
    // A null image puts the system's default cursor back.
    GdiX11SetCursor(native, any ? &image : nullptr);
}

// Must run without the state's lock: ShownImage takes it for each window, and a std::mutex cannot
// be locked twice by one thread.
void ShowCurrent() {
    for (uintptr_t native : IGdiWndNatives())
        ShowOn(native);
}

} // namespace

// Unlike ShowOn, this leaves the window alone when there is no image to show, and does not ask for
// the default.
void IGdiWndShowCursorOn(uintptr_t native) {
    GdiCursorImage image;
    if (ShownImage(native, &image))
        GdiX11SetCursor(native, &image);
}

void IGdiWndSetClassImage(uintptr_t native, const GdiCursorImage* image) {
    {
        DeviceState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (image)
            s.classImages[native] = *image;
        else
            s.classImages.erase(native);
    }
    // Outside the block above, since ShowOn takes the lock again. If a current cursor is set, its
    // image still wins and the class image waits.
    ShowOn(native);
}

// Only forgets the entry and makes no call to the back end, unlike passing a null image to
// IGdiWndSetClassImage. Without it, a later window with the same native value would inherit the
// image.
void IGdiWndDropClassImage(uintptr_t native) {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.classImages.erase(native);
}

uint32_t GdiWndMonitorFromWindow(uint32_t window) {
    OsRect rect;
    if (!GdiWndGetWindowRect(window, &rect))
        return 0;
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Starting from the primary monitor means that a window off every monitor still gets 1. Only a
    // strictly larger area replaces the best, so a tie goes to the lower handle.
    uint32_t best = 1;
    int64_t bestArea = Overlap(rect, Primary().rect);
    for (size_t i = 0; i < s.extraMonitors.size(); ++i) {
        int64_t area = Overlap(rect, s.extraMonitors[i].rect);
        if (area > bestArea) {
            bestArea = area;
            // Handle 1 is the primary monitor, so index 0 of the added ones is handle 2.
            best = static_cast<uint32_t>(i + 2);
        }
    }
    return best;
}

bool GdiWndGetMonitorInfo(uint32_t monitor, OsRect* monitorRect, OsRect* workArea) {
    DeviceState& s = State();
    Monitor m;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // With one added monitor, handles 1 and 2 pass and 3 fails.
        if (monitor == 0 || monitor > s.extraMonitors.size() + 1)
            return false;
        m = monitor == 1 ? Primary() : s.extraMonitors[monitor - 2];
    }
    if (monitorRect)
        *monitorRect = m.rect;
    if (workArea)
        *workArea = m.work;
    return true;
}

void GdiWndGetWorkArea(OsRect* workArea) {
    if (workArea)
        *workArea = Primary().work;
}

uint32_t GdiWndAddMonitor(const OsRect& monitorRect, const OsRect& workArea) {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.extraMonitors.push_back({monitorRect, workArea});
    // Counted after the insertion, so the first added monitor gets 2. Handles stay valid until the
    // reset, which removes all added monitors together.
    return static_cast<uint32_t>(s.extraMonitors.size() + 1);
}

void GdiWndClipCursor(const OsRect* rect) {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.clipped = rect != nullptr;
    if (rect)
        s.clip = *rect;
}

// When the cursor is free, the caller's rectangle is left untouched.
bool GdiWndGetCursorClip(OsRect* rect) {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.clipped && rect)
        *rect = s.clip;
    return s.clipped;
}

void GdiWndGetCursorSize(int32_t* width, int32_t* height) {
    if (width)
        *width = CURSOR_SIDE;
    if (height)
        *height = CURSOR_SIDE;
}

uint32_t GdiWndCreateCursor(const GdiCursorImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > 256 || image.height > 256)
        return 0;
    // Rounded up to whole bytes: 32 pixels take 4 bytes, 33 take 5.
    size_t maskRow = (static_cast<size_t>(image.width) + 7) / 8;
    // Without a colour plane the mask holds the AND rows and then the XOR rows. A 32 x 32 image
    // then needs 4 x 64 = 256 mask bytes, and 128 otherwise.
    size_t maskRows = static_cast<size_t>(image.height) * (image.bitsPerPixel == 0 ? 2 : 1);
    // Comes to 0 at depth 0, so a monochrome image may have an empty colour plane.
    size_t colourBytes = static_cast<size_t>(image.width) * image.height * image.bitsPerPixel / 8;
    bool depthOk = image.bitsPerPixel == 0 || image.bitsPerPixel == 16 || image.bitsPerPixel == 32;
    // Planes longer than needed are accepted; only short ones are refused.
    if (!depthOk || image.mask.size() < maskRow * maskRows || image.colour.size() < colourBytes)
        return 0;
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.cursors.push_back({s.nextCursor, image});
    return s.nextCursor++;
}

bool GdiWndDestroyCursor(uint32_t cursor) {
    DeviceState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = std::find_if(s.cursors.begin(), s.cursors.end(),
                               [&](const Cursor& c) { return c.handle == cursor; });
        if (it == s.cursors.end())
            return false;
        s.cursors.erase(it);
        if (s.current != cursor)
            return true;
        // Cleared before the windows are updated, so they fall back to their class cursors.
        // Destroying a cursor that is not current changes nothing on the display and returns
        // earlier.
        s.current = 0;
    }
    ShowCurrent();
    return true;
}

bool GdiWndGetCursorImage(uint32_t cursor, GdiCursorImage* image) {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const Cursor& c : s.cursors) {
        if (c.handle == cursor) {
            if (image)
                *image = c.image;
            return true;
        }
    }
    return false;
}

uint32_t GdiWndSetCursor(uint32_t cursor) {
    DeviceState& s = State();
    uint32_t previous;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        previous = s.current;
        s.current = cursor;
    }
    // The device window sets it again on every mouse move; the server is asked only on a change.
    if (previous != cursor)
        ShowCurrent();
    return previous;
}

uint32_t GdiWndGetCursor() {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.current;
}

unsigned GdiWndLiveCursors() {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<unsigned>(s.cursors.size());
}

uint32_t GdiWndGetStickyKeys() {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.stickyKeys;
}

void GdiWndSetStickyKeys(uint32_t flags) {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stickyKeys = flags;
}

// Clears the tables without telling the back end, so no window's displayed cursor is changed here.
void IGdiWndResetDevice() {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.extraMonitors.clear();
    s.cursors.clear();
    s.current = 0;
    s.classImages.clear();
    s.clipped = false;
    s.stickyKeys = STICKYKEYS_DEFAULT;
}
