#include "base/os/win32/osdlg.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oslocale.h"
#include "base/rtl/array.h"
#include "base/rtl/exeheap.h"
#include "platform/gdi/gdifont.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/ossignal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned SLOT_GROWTH = 5;
constexpr unsigned FREE_GROWTH = 64;
constexpr unsigned FONT_GROWTH = 32;
constexpr int DEFAULT_FONT_HEIGHT = 13; // what a height of 0 asks for

struct DialogFont {
    GdiFont* font;
    int height; // as asked, made positive
};

struct DialogSlot {
    GdiBitmap bitmap; // back buffer, made at the first paint
    uint8_t* pixels = nullptr;
    TArray<DialogFont> fonts;
    bool memDc = false; // a paint is running
    OsDialog* owner = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    uint32_t window = 0;
};

struct DialogTable {
    TArray<DialogSlot> slots;
    TArray<unsigned> freeSlots;
    uint32_t activeWindow = 0;

    DialogTable() {
        slots.SetGrowChunk(SLOT_GROWTH);
        freeSlots.SetGrowChunk(FREE_GROWTH);
    }
};

DialogTable& Table() {
    static DialogTable s_table;
    return s_table;
}

std::atomic<uint32_t>& AppFlags() {
    static std::atomic<uint32_t> s_flags{0};
    return s_flags;
}

unsigned RoundUp4(unsigned value) {
    return (value + 3) & ~3u;
}

DialogSlot* SlotAt(unsigned index) {
    DialogTable& table = Table();
    if (index >= table.slots.Count() || !table.slots[index].owner)
        return nullptr;
    return &table.slots[index];
}

GdiColor ColorOf(const uint8_t colour[3]) {
    return {colour[0], colour[1], colour[2]};
}

// Systems whose scripts break lines between any two characters: Japanese, Korean,
// Traditional and Simplified Chinese, each with its own code page.
bool IsEastAsianSystem() {
    unsigned codePage = OsGetAnsiCodePageIndex();
    unsigned language = OsGetUserLanguage();
    return (codePage == 5 && language == 8) || (codePage == 2 && language == 1) ||
           (codePage == 3 && language == 6) || (codePage == 4 && language == 7);
}

void Paint(unsigned index) {
    DialogSlot* data = SlotAt(index);
    if (!data || data->memDc || !data->window)
        return;
    if (!data->bitmap.pixels) {
        if (!GdiBitmapCreate(&data->bitmap, int32_t(data->width), int32_t(data->height)))
            return;
        data->pixels = data->bitmap.pixels;
    }
    GdiBitmapSetClip(&data->bitmap, nullptr);
    GdiFillRect(&data->bitmap, {0, 0, data->bitmap.width, data->bitmap.height},
                GdiGetSysColor(GDI_COLOR_BTNFACE));
    data->memDc = true;
    OsDialog* owner = data->owner;
    owner->OnPaint(data->pixels, data->width);
    // The owner may have made more dialogs meanwhile, so the table may have moved.
    data = &Table().slots[index];
    data->memDc = false;
    GdiBitmapSetClip(&data->bitmap, nullptr);
    if (data->window)
        GdiWndPresent(data->window, data->bitmap);
}

intptr_t OsDialogWndProc(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    DialogTable& table = Table();
    uintptr_t user = GdiWndGetUserData(window);
    unsigned index = user ? unsigned(user - 1) : OS_DIALOG_NO_SLOT;
    DialogSlot* data = SlotAt(index);
    if (data && message != WM_CREATE && data->window != window)
        data = nullptr;
    bool handled = false;
    switch (message) {
    case WM_CREATE:
        table.activeWindow = window;
        if (data)
            data->window = window;
        break;
    case WM_DESTROY:
        if (data)
            data->window = 0;
        if (table.activeWindow == window)
            table.activeWindow = 0;
        break;
    case WM_PAINT:
        Paint(index);
        handled = true;
        break;
    case WM_ACTIVATEAPP:
        GdiWndSetPriorityClass(wParam ? NORMAL_PRIORITY_CLASS : IDLE_PRIORITY_CLASS);
        break;
    case WM_SYSCOMMAND:
        // Alt alone would open the window menu and swallow the next keys.
        handled = (wParam & 0xFFF0) == SC_KEYMENU;
        break;
    case WM_LBUTTONDOWN:
        OsWinSetCapture(window);
        break;
    case WM_LBUTTONUP:
        OsWinReleaseCapture();
        break;
    default:
        break;
    }
    // The switch may have ended the window; a slot now serving another window is not ours.
    data = SlotAt(index);
    if (data && data->window == window) {
        OsInputMsg msg = {window, message, wParam, lParam, 0};
        OsInputRecord record;
        if (OsInputTranslate(&msg, &record)) {
            data->owner->OnInput(record);
            if (record.payload)
                MemFree(record.payload);
        }
    }
    return handled ? 0 : GdiWndDefProc(window, message, wParam, lParam);
}

} // namespace

struct OsDialogAccess {
    static DialogSlot* Slot(const OsDialog* dialog) { return SlotAt(dialog->m_slot); }
    static DialogSlot* Painting(const OsDialog* dialog) {
        DialogSlot* data = SlotAt(dialog->m_slot);
        return data && data->memDc ? data : nullptr;
    }
};

OsDialog::~OsDialog() {
    // A window left behind would call into this object after it is gone.
    if (m_slot != OS_DIALOG_NO_SLOT)
        OsDialogDestroy();
}

void OsDialog::OsDialogCreate(const char* title, unsigned width, unsigned height, bool sysMenu) {
    ASSERT(m_slot == OS_DIALOG_NO_SLOT);
    ASSERT(width && height);
    DialogTable& table = Table();
    unsigned index;
    if (table.freeSlots.Count()) {
        index = table.freeSlots.Pop();
    } else {
        index = table.slots.Count();
        table.slots.Grow(1);
    }
    DialogSlot& data = table.slots[index];
    GdiBitmapFree(&data.bitmap);
    data.pixels = nullptr;
    data.fonts.SetGrowChunk(FONT_GROWTH);
    data.memDc = false;
    data.owner = this;
    data.width = RoundUp4(width);
    data.height = RoundUp4(height);
    data.window = 0;
    m_slot = index;

    int32_t screenWidth;
    int32_t screenHeight;
    GdiWndGetScreenSize(&screenWidth, &screenHeight);
    int32_t left = (screenWidth - int32_t(data.width)) >> 1;
    int32_t top = (screenHeight - int32_t(data.height)) >> 1;
    OsRect rect = {left, top, left + int32_t(data.width), top + int32_t(data.height)};
    uint32_t style = GDI_WS_MINIMIZEBOX | (sysMenu ? GDI_WS_SYSMENU : 0);
    GdiWndAdjustRect(&rect, style);
    // A failed creation leaves the slot without a window; the pump then has nothing to do.
    uint32_t window = GdiWndCreate(title, rect, style, OsDialogWndProc, uintptr_t(index) + 1);
    table.slots[index].window = window;
}

void OsDialog::OsDialogDestroy() {
    if (m_slot == OS_DIALOG_NO_SLOT)
        return;
    DialogTable& table = Table();
    DialogSlot* data = &table.slots[m_slot];
    ASSERT(!data->memDc);
    GdiBitmapFree(&data->bitmap);
    data->pixels = nullptr;
    for (unsigned i = data->fonts.Count(); i-- > 0;)
        GdiFontFree(data->fonts[i].font);
    data->fonts.Clear();
    if (data->window)
        GdiWndDestroy(data->window);
    data = &table.slots[m_slot];
    data->window = 0;
    data->owner = nullptr;
    table.freeSlots.Add(m_slot);
    m_slot = OS_DIALOG_NO_SLOT;
    if (table.freeSlots.Count() == table.slots.Count()) {
        table.slots.Clear();
        table.freeSlots.Clear();
    }
}

bool OsDialog::OsDialogCloseWindow() {
    DialogSlot* data = OsDialogAccess::Slot(this);
    if (!data || !data->window)
        return false;
    uint32_t window = data->window;
    GdiWndDestroy(window);
    if ((data = OsDialogAccess::Slot(this)))
        data->window = 0;
    return true;
}

void OsDialog::OsDialogSetTimer(unsigned periodMs) {
    if (DialogSlot* data = OsDialogAccess::Slot(this); data && data->window)
        GdiWndSetTimer(data->window, OS_DIALOG_TIMER_ID, periodMs);
}

void OsDialog::OsDialogKillTimer() {
    if (DialogSlot* data = OsDialogAccess::Slot(this); data && data->window)
        GdiWndKillTimer(data->window, OS_DIALOG_TIMER_ID);
}

bool OsDialog::OsDialogRedraw() {
    DialogSlot* data = OsDialogAccess::Slot(this);
    if (!data || !data->window)
        return true;
    Paint(m_slot);
    return false;
}

unsigned OsDialog::OsDialogAddFont(int height, bool bold, bool underline) {
    DialogSlot* data = OsDialogAccess::Slot(this);
    ASSERT(data);
    int absolute = std::abs(height);
    uint32_t flags = (bold ? GDI_FONT_BOLD : 0) | (underline ? GDI_FONT_UNDERLINE : 0);
    int pixels = std::min(absolute ? absolute : DEFAULT_FONT_HEIGHT, int(GDI_FONT_MAX_HEIGHT));
    GdiFont* font = GdiFontCreate(pixels, flags);
    return data->fonts.Add({font, absolute});
}

unsigned OsDialog::OsDialogAddFixedFont(int height) {
    DialogSlot* data = OsDialogAccess::Slot(this);
    ASSERT(data);
    int absolute = std::abs(height);
    int pixels = std::min(absolute ? absolute : DEFAULT_FONT_HEIGHT, int(GDI_FONT_MAX_HEIGHT));
    return data->fonts.Add({GdiFontCreate(pixels, GDI_FONT_FIXED), absolute});
}

void OsDialog::OsDialogDrawText(unsigned font, const uint8_t colour[3], const OsRect& rect,
                                unsigned flags, const char* text, const char** nextLine) {
    DialogSlot* data = OsDialogAccess::Painting(this);
    if (!text)
        return;
    size_t bytes = strlen(text);
    if (!data || font >= data->fonts.Count() || !colour) {
        // Nothing is drawn; a caller walking the lines must still come to the end.
        if (nextLine)
            *nextLine = text + bytes;
        return;
    }
    const GdiFont* gdiFont = data->fonts[font].font;
    size_t drawn;
    if (flags & OS_DIALOG_TEXT_WRAP) {
        drawn = GdiTextBreak(gdiFont, text, bytes, rect.right - rect.left, !IsEastAsianSystem());
    } else {
        const void* newline = memchr(text, '\n', bytes);
        drawn = newline ? size_t(static_cast<const char*>(newline) - text) : bytes;
    }

    int32_t x;
    uint32_t align;
    if (flags & OS_DIALOG_TEXT_RIGHT) {
        x = rect.right;
        align = GDI_TA_RIGHT;
    } else if (flags & OS_DIALOG_TEXT_CENTER) {
        x = (rect.left + rect.right) / 2;
        align = GDI_TA_CENTER;
    } else {
        x = rect.left;
        align = GDI_TA_LEFT;
    }
    int32_t y = rect.top;
    if (flags & OS_DIALOG_TEXT_BOTTOM) {
        y = rect.bottom;
        align |= GDI_TA_BOTTOM;
    } else if (flags & OS_DIALOG_TEXT_VCENTER) {
        int32_t fontHeight = data->fonts[font].height;
        int32_t rectHeight = rect.bottom - rect.top;
        if (fontHeight < rectHeight)
            y = rect.top + (rectHeight - fontHeight) / 2;
    }
    const OsRect* clip = (flags & OS_DIALOG_TEXT_WRAP) ? nullptr : &rect;
    GdiTextOut(&data->bitmap, gdiFont, x, y, align, ColorOf(colour), clip, text, drawn);
    if (nextLine)
        *nextLine = text + GdiTextNextLine(text, bytes, drawn);
}

unsigned OsDialog::OsDialogMeasureText(unsigned font, const char* text) {
    DialogSlot* data = OsDialogAccess::Painting(this);
    if (!data || font >= data->fonts.Count() || !text)
        return 0;
    return unsigned(GdiTextWidth(data->fonts[font].font, text, strlen(text)));
}

unsigned OsDialog::OsDialogGetFontHeight(unsigned font) {
    DialogSlot* data = OsDialogAccess::Slot(this);
    if (!data || font >= data->fonts.Count())
        return 0;
    return unsigned(data->fonts[font].height);
}

unsigned OsDialog::OsPlainWindowLineSpacing(unsigned font) {
    DialogSlot* data = OsDialogAccess::Slot(this);
    if (!data || font >= data->fonts.Count())
        return 0;
    // The typeface has no leading of its own; a font asked for at height 0 still draws its
    // default height, and that whole advance is spacing beyond the stored height.
    const int32_t drawn = GdiFontHeight(data->fonts[font].font);
    return unsigned(std::max(0, drawn - data->fonts[font].height));
}

unsigned OsDialog::OsDialogGetFontSizeClass(unsigned font) {
    if (!OsGetAnsiCodePageIndex() || !OsGetUserLanguage())
        return 0;
    DialogSlot* data = OsDialogAccess::Slot(this);
    if (!data || font >= data->fonts.Count())
        return 0;
    int height = data->fonts[font].height;
    if (height <= 11)
        return 1;
    return height <= 17 ? 2 : 3;
}

unsigned OsDialog::OsDialogTextWidth(unsigned font, const char* text, unsigned bytes) {
    DialogSlot* data = OsDialogAccess::Slot(this);
    if (!data || font >= data->fonts.Count() || !text)
        return 0;
    return unsigned(GdiTextWidth(data->fonts[font].font, text, bytes));
}

unsigned OsDialog::OsDialogTextBreak(unsigned font, const char* text, unsigned bytes, int width) {
    DialogSlot* data = OsDialogAccess::Slot(this);
    if (!data || font >= data->fonts.Count() || !text)
        return bytes;
    return unsigned(GdiTextBreak(data->fonts[font].font, text, bytes, width, !IsEastAsianSystem()));
}

unsigned OsDialog::OsDialogTextNextLine(const char* text, unsigned bytes, unsigned pos) {
    return unsigned(GdiTextNextLine(text, bytes, pos));
}

void OsDialog::OsDialogTextOut(unsigned font, const uint8_t colour[3], int x, int y,
                               const OsRect* clip, const char* text, unsigned bytes) {
    DialogSlot* data = OsDialogAccess::Painting(this);
    if (!data || font >= data->fonts.Count() || !text || !colour)
        return;
    GdiTextOut(&data->bitmap, data->fonts[font].font, x, y, GDI_TA_LEFT | GDI_TA_TOP,
               ColorOf(colour), clip, text, bytes);
}

void OsDialog::OsDialogFillRect(const OsRect& rect, const uint8_t colour[3]) {
    if (DialogSlot* data = OsDialogAccess::Painting(this); data && colour)
        GdiFillRect(&data->bitmap, rect, ColorOf(colour));
}

void OsDialog::OsDialogFrameRect(const OsRect& rect, const uint8_t colour[3], int thickness) {
    if (DialogSlot* data = OsDialogAccess::Painting(this); data && colour)
        GdiFrameRect(&data->bitmap, rect, ColorOf(colour), thickness);
}

void OsDialog::OsDialogDrawEdge(const OsRect& rect, bool sunken) {
    if (DialogSlot* data = OsDialogAccess::Painting(this))
        GdiDrawEdge(&data->bitmap, rect, sunken);
}

void OsDialog::OsDialogDrawLine(int x0, int y0, int x1, int y1, const uint8_t colour[3]) {
    if (DialogSlot* data = OsDialogAccess::Painting(this); data && colour)
        GdiDrawLine(&data->bitmap, x0, y0, x1, y1, ColorOf(colour));
}

uint32_t OsDialog::OsDialogGetWindow() const {
    DialogSlot* data = OsDialogAccess::Slot(this);
    return data ? data->window : 0;
}

unsigned OsDialog::OsDialogGetWidth() const {
    DialogSlot* data = OsDialogAccess::Slot(this);
    return data ? data->width : 0;
}

unsigned OsDialog::OsDialogGetHeight() const {
    DialogSlot* data = OsDialogAccess::Slot(this);
    return data ? data->height : 0;
}

bool OsDialog::OsDialogIsPainting() const {
    return OsDialogAccess::Painting(this) != nullptr;
}

void OsDialog::OsDialogInvalidate() {
    if (const uint32_t window = OsDialogGetWindow())
        GdiWndInvalidate(window);
}

bool OsDialog::OsDialogSetClientSize(unsigned width, unsigned height) {
    DialogSlot* data = OsDialogAccess::Slot(this);
    if (!data || !width || !height)
        return false;
    ASSERT(!data->memDc);
    data->width = RoundUp4(width);
    data->height = RoundUp4(height);
    // The back buffer is made again at the next paint, in the new size.
    GdiBitmapFree(&data->bitmap);
    data->pixels = nullptr;
    if (!data->window)
        return false;
    return GdiWndSetClientSize(data->window, int32_t(data->width), int32_t(data->height));
}

bool OsDialogPump(bool wait) {
    DialogTable& table = Table();
    auto anyWindow = [&table] {
        for (unsigned i = 0; i < table.slots.Count(); ++i) {
            if (table.slots[i].owner && table.slots[i].window)
                return true;
        }
        return false;
    };
    if (!anyWindow())
        return false;
    GdiWndPoll();
    OsWindowMsg msg;
    if (!OsWinPeekMessage(&msg)) {
        // Idling may make or end dialogs, so the count is read again at every step.
        for (unsigned i = 0; i < table.slots.Count(); ++i) {
            DialogSlot& data = table.slots[i];
            if (data.owner && data.window)
                data.owner->OnIdle();
        }
        if (!wait)
            return true;
        GdiWndWaitMessage();
    }
    if (OsWinGetMessage(&msg) < 0)
        return true;
    OsWinTranslateMessage(&msg);
    OsWinDispatchMessage(&msg);
    return true;
}

uint32_t OsDialogGetActiveWindow() {
    return Table().activeWindow;
}

void OsWindowCenter(uint32_t window) {
    OsRect rect;
    if (!GdiWndGetWindowRect(window, &rect))
        return;
    int32_t screenWidth;
    int32_t screenHeight;
    GdiWndGetScreenSize(&screenWidth, &screenHeight);
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    // Larger than the screen: the top-left corner stays on it, with the title bar.
    int32_t x = std::max(0, std::min((screenWidth - width) / 2, screenWidth - width));
    int32_t y = std::max(0, std::min((screenHeight - height) / 2, screenHeight - height));
    GdiWndMove(window, x, y);
}

void OsWindowMinimize(uint32_t window) {
    if (GdiWndIsWindow(window) && !GdiWndIsMinimized(window))
        GdiWndMinimize(window);
}

void OsWindowRestore(uint32_t window) {
    if (GdiWndIsWindow(window))
        GdiWndRestore(window);
}

void OsSetAppInfo(const char16_t* name, uint32_t flags) {
    // The product name is passed for completeness; only the flags are ever read.
    (void)name;
    AppFlags().store(flags);
}

void OsSetAppName(const char* name, uint32_t flags) {
    (void)name; // only the flags are ever read
    OsSetAppInfo(nullptr, flags);
}

uint32_t OsGetAppFlags() {
    return AppFlags().load();
}

bool OsPlainWindowPump(bool wait) {
    if (OsSignalQuitRequested())
        return false;
    return OsDialogPump(wait) && !OsSignalQuitRequested();
}
