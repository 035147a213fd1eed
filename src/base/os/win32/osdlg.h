// Plain dialog windows, for the times before the 3-D device exists (alert windows, the
// download screen, the installer's prompts): a derived OsDialog draws its client area into
// a 24-bit back buffer in OnPaint and hears its window's keyboard and mouse as the same
// input records the game gets (osinput.h). Fonts belong to the dialog; text can only be
// measured and drawn while the dialog paints.
//
// Dialogs live in a process-wide table of slots and are used from the one thread that
// creates them and pumps their messages; nothing here is locked. Besides the dialogs this
// module holds three window operations and the application flags word of crash reports.
#pragma once

#include <cstdint>

#include "base/os/win32/osinput.h"
#include "platform/os/osinputqueue.h"

// Flags of OsDialogDrawText.
constexpr unsigned OS_DIALOG_TEXT_CENTER = 0x01;  // horizontally centred
constexpr unsigned OS_DIALOG_TEXT_RIGHT = 0x02;   // right-aligned (before centring)
constexpr unsigned OS_DIALOG_TEXT_VCENTER = 0x04; // vertically centred on the font height
constexpr unsigned OS_DIALOG_TEXT_BOTTOM = 0x08;  // on the bottom edge (before centring)
constexpr unsigned OS_DIALOG_TEXT_WRAP = 0x10;    // cut to the width at a word; not clipped

constexpr unsigned OS_DIALOG_NO_SLOT = 0xFFFFFFFF;
constexpr uint32_t OS_DIALOG_TIMER_ID = 1;

class OsDialog {
public:
    OsDialog() = default;
    OsDialog(const OsDialog&) = delete;
    OsDialog& operator=(const OsDialog&) = delete;
    virtual ~OsDialog(); // destroys the dialog when the owner did not

    // Called by the pump when no message is waiting.
    virtual void OnIdle() {}
    // Every input record the window's messages turn into; a payload is freed afterwards.
    virtual void OnInput(const OsInputRecord& record) { (void)record; }
    // Draws the back buffer: top-down rows of width pixels, blue, green, red; width is a
    // multiple of 4, so rows have no gap bytes.
    virtual void OnPaint(uint8_t* pixels, unsigned width) {
        (void)pixels;
        (void)width;
    }

    // clang-format off
    void     OsDialogCreate(const char* title, unsigned width, unsigned height, bool sysMenu); // window centred, sides rounded up to 4
    void     OsDialogDestroy();           // fonts, back buffer, window and slot
    bool     OsDialogCloseWindow();       // destroys the window only; true when there was one
    void     OsDialogSetTimer(unsigned periodMs); // record OS_INPUT_TIMER per tick
    void     OsDialogKillTimer();
    bool     OsDialogRedraw();            // paints now; false when painted, true when the window is gone
    unsigned OsDialogAddFont(int height, bool bold, bool underline);  // font index
    unsigned OsDialogAddFixedFont(int height);                       // every character one width
    // While painting only: draws one line of text (up to '\n', or as much as fits with
    // OS_DIALOG_TEXT_WRAP) in colour {blue, green, red}; nextLine gets where the next line
    // starts (spaces and one '\n' skipped).
    void     OsDialogDrawText(unsigned font, const uint8_t colour[3], const OsRect& rect,
                              unsigned flags, const char* text, const char** nextLine);
    unsigned OsDialogMeasureText(unsigned font, const char* text); // pixels; 0 unless painting
    unsigned OsDialogGetFontHeight(unsigned font);  // pixels; 0 for a bad index
    unsigned OsDialogGetFontSizeClass(unsigned font); // 0 Western, else 1 to 11, 2 to 17, 3 above

    // Text of a given length in bytes, for layouts of the dialog's own: measuring and
    // breaking work at any time, drawing only while painting (top-left corner at x, y).
    unsigned OsDialogTextWidth(unsigned font, const char* text, unsigned bytes);
    unsigned OsDialogTextBreak(unsigned font, const char* text, unsigned bytes, int width); // bytes drawn, as the wrap flag cuts
    unsigned OsDialogTextNextLine(const char* text, unsigned bytes, unsigned pos); // past spaces and one '\n'
    void     OsDialogTextOut(unsigned font, const uint8_t colour[3], int x, int y,
                             const OsRect* clip, const char* text, unsigned bytes);

    // While painting only: plain drawing into the back buffer.
    void     OsDialogFillRect(const OsRect& rect, const uint8_t colour[3]);
    void     OsDialogFrameRect(const OsRect& rect, const uint8_t colour[3], int thickness);
    void     OsDialogDrawEdge(const OsRect& rect, bool sunken); // 3-D edge, 2 pixels
    void     OsDialogDrawLine(int x0, int y0, int x1, int y1, const uint8_t colour[3]);

    uint32_t OsDialogGetWindow() const;   // 0 when the window is gone
    unsigned OsDialogGetWidth() const;    // client and back-buffer width
    unsigned OsDialogGetHeight() const;
    bool     OsDialogIsPainting() const;
    bool     OsDialogSetClientSize(unsigned width, unsigned height); // sides rounded up to 4; repaints
    void     OsDialogInvalidate();        // one paint queued for the pump; nothing without a window

    // The plain-window names the download screen's parts call the operations above by.
    void     OsPlainWindowCreate(const char* title, unsigned width, unsigned height, unsigned flags) { OsDialogCreate(title, width, height, flags != 0); } // flags: the system menu
    void     OsPlainWindowDestroy() { OsDialogDestroy(); }
    bool     OsPlainWindowClose() { return OsDialogCloseWindow(); }
    void     OsPlainWindowInvalidate() { OsDialogInvalidate(); }
    void     OsPlainWindowSetTimer(unsigned periodMs) { OsDialogSetTimer(periodMs); }
    void     OsPlainWindowKillTimer() { OsDialogKillTimer(); }
    unsigned OsPlainWindowCreateFont(int height, bool bold, bool underline) { return OsDialogAddFont(height, bold, underline); }
    void     OsPlainWindowDrawText(unsigned font, const uint8_t colour[3], const OsRect& rect, unsigned format,
                                   const char* text, const char** rest) { OsDialogDrawText(font, colour, rect, format, text, rest); }
    unsigned OsPlainWindowLineHeight(unsigned font) { return OsDialogGetFontHeight(font); }
    unsigned OsPlainWindowLineSpacing(unsigned font); // added between lines; 0 for a bad index
    unsigned OsPlainWindowTextWidth(unsigned font, const char* text) { return OsDialogMeasureText(font, text); }
    // clang-format on

private:
    friend struct OsDialogAccess;
    unsigned m_slot = OS_DIALOG_NO_SLOT;
};

// clang-format off

// One step of the dialogs' message loop: false at once when no dialog has a window; else
// idles the dialogs when nothing waits (and returns without wait), or handles one message.
bool     OsDialogPump(bool wait);
// OsDialogPump that also answers false once the application was asked to quit (a quit signal
// wakes a waiting pump).
bool     OsPlainWindowPump(bool wait);
uint32_t OsDialogGetActiveWindow(); // the latest dialog window still open; 0 when none

// Windows
void     OsWindowCenter(uint32_t window);   // centred on the screen, kept on it
void     OsWindowMinimize(uint32_t window); // when not minimised already
void     OsWindowRestore(uint32_t window);

// Application identity for crash reports
void     OsSetAppInfo(const char16_t* name, uint32_t flags);
void     OsSetAppName(const char* name, uint32_t flags); // OsSetAppInfo under the interface's name
uint32_t OsGetAppFlags();                   // any thread
// clang-format on
