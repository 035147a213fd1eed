// A small windowing kit for the times without a 3-D device: an AlertWnd draws its own
// controls into the back buffer of a plain dialog window and handles mouse, keyboard and
// focus itself. The fatal-error and yes/no alerts are built on it, and so are the download
// and patch windows.
//
// Colours are ARGB words and every drawing operation blends by the colour's alpha. Control
// flags change only through AlertCtlSetFlags, which marks the window dirty; the window
// redraws on its next update. One thread creates, pumps and destroys a window.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/os/win32/osdlg.h"

// Control flags.
constexpr uint32_t ALERT_CTL_DEFAULTABLE = 0x01; // may become the default button when focused
constexpr uint32_t ALERT_CTL_SECOND = 0x02;      // second button of the question; no effect
constexpr uint32_t ALERT_CTL_DEFAULT = 0x04;     // the default button when focus is elsewhere
constexpr uint32_t ALERT_CTL_HOVER = 0x08;       // reacts to the mouse
constexpr uint32_t ALERT_CTL_TABSTOP = 0x10;
constexpr uint32_t ALERT_CTL_SHOW_DEFAULT = 0x20;
constexpr uint32_t ALERT_CTL_PRESSED = 0x40;
constexpr uint32_t ALERT_CTL_FOCUS = 0x80;
constexpr uint32_t ALERT_CTL_HOT = 0x100;

// Text format.
constexpr uint32_t ALERT_TEXT_CENTER = 0x01;
constexpr uint32_t ALERT_TEXT_RIGHT = 0x02;
constexpr uint32_t ALERT_TEXT_VCENTER = 0x04;
constexpr uint32_t ALERT_TEXT_BOTTOM = 0x08;
constexpr uint32_t ALERT_TEXT_WRAP = 0x10;
constexpr uint32_t ALERT_TEXT_BOLD = 0x20;
constexpr uint32_t ALERT_TEXT_UNDERLINE = 0x40;
constexpr uint32_t ALERT_TEXT_SIZE_18 = 0x80;
constexpr uint32_t ALERT_TEXT_SIZE_22 = 0x100;

constexpr unsigned ALERT_HOVER_MS = 500;

class AlertWnd;

class AlertCtl {
public:
    AlertCtl(uint32_t id, const OsRect& rect, uint32_t flags, const char* text);
    virtual ~AlertCtl() = default;
    AlertCtl(const AlertCtl&) = delete;
    AlertCtl& operator=(const AlertCtl&) = delete;
    virtual void Draw(AlertWnd& window) = 0;
    virtual bool SetValue(uint32_t value) { // controls whose data is one number; false for the rest
        (void)value;
        return false;
    }

    std::string m_text;
    uint32_t m_flags;
    uint32_t m_id; // 0: sends no command
    OsRect m_rect;
    int m_width;
    int m_height;
    AlertWnd* m_window = nullptr; // set when added
};

class AlertWnd : public OsDialog {
public:
    ~AlertWnd() override;

    // clang-format off
    void     AlertWndInit(const char* title, unsigned width, unsigned height, uint32_t flags); // window and fonts; no controls, dirty
    void     AlertWndAddControls(std::initializer_list<AlertCtl*> controls); // takes them; sets the initial focus
    void     AlertWndDestroy();                           // controls last to first, then the window
    void     AlertWndClearControls();                     // controls last to first; the window stays
    AlertCtl* AlertWndFindByFlags(uint32_t bits) const;   // first control with all the bits; null when none
    AlertCtl* AlertWndHitTest(int x, int y) const;        // last-added control holding the point; null when none
    void     AlertWndPress(AlertCtl* control);
    void     AlertWndActivate(AlertCtl* control);         // command when pressed with an id; releases every control
    void     AlertWndMoveFocus(bool move, bool backwards);
    void     AlertWndSetDirty() { m_dirty = true; }
    bool     AlertWndIsDirty() const { return m_dirty; }
    const std::vector<AlertCtl*>& AlertWndControls() const { return m_controls; }

    // Drawing, while painting only; everything blends by the colour's alpha.
    void     AlertFillRect(uint32_t colour, const OsRect& rect);
    void     AlertFrameRect(uint32_t colour, const OsRect& rect, int thickness);
    void     AlertFocusRect(uint32_t colour, const OsRect& rect); // every other pixel of the border
    void     AlertDrawBevel(uint32_t colour, const OsRect& rect, int topLeft, int bottomRight,
                            int lightDelta, int darkDelta);
    void     AlertDrawText(uint32_t colour, const OsRect& rect, uint32_t format, const char* text);
    int      AlertTextHeight(uint32_t format);
    int      AlertTextWidth(uint32_t format, const char* text);
    OsRect   AlertTextExtent(uint32_t format, const OsRect& rect, const char* text); // first line's box
    uint8_t* AlertWndGetPixels(int x, int y, int* stride); // that pixel of the buffer while painting; null otherwise
    // clang-format on

    // Owner operations.
    virtual void AlertWndUpdate();                       // redraws when dirty
    void AlertWndPaint(uint8_t* pixels, unsigned width); // every control in list order
    virtual void AlertWndCommand(uint32_t id) { (void)id; }

    bool m_done = false;

protected:
    void OnIdle() override { AlertWndUpdate(); }
    void OnInput(const OsInputRecord& record) override;
    void OnPaint(uint8_t* pixels, unsigned width) override { AlertWndPaint(pixels, width); }

private:
    void OnKeyDown(unsigned key);
    void OnKeyUp(unsigned key);
    void OnMouseMove(int x, int y);
    void StopHover();
    void BlendPixel(int x, int y, uint32_t colour);
    void DrawTextOpaque(uint32_t colour, const OsRect& rect, uint32_t format, const char* text);
    unsigned Font(uint32_t format) const;

    std::vector<AlertCtl*> m_controls;
    AlertCtl* m_hot = nullptr;
    unsigned m_fonts[9] = {};
    bool m_dirty = false;
    bool m_shift = false;
    uint8_t* m_pixels = nullptr; // while painting
    int m_stride = 0;
    int m_rows = 0;
};

// clang-format off
void      AlertCtlSetFlags(AlertCtl* control, uint32_t values, uint32_t mask); // marks its window dirty
AlertCtl* AlertButtonCreate(uint32_t id, const OsRect& rect, uint32_t face, uint32_t textColour,
                            uint32_t flags, const char* text); // flags OR 0x19
AlertCtl* AlertPanelCreate(uint32_t id, const OsRect& rect, uint32_t colour);
AlertCtl* AlertLinkCreate(uint32_t id, const OsRect& rect, uint32_t colour, uint32_t hotColour,
                          uint32_t format, const char* text); // format gets the underline
AlertCtl* AlertTextCreate(uint32_t id, const OsRect& rect, uint32_t colour, uint32_t format,
                          const char* text);

void      AlertShow(const char* message, unsigned pageId);                   // blocks until OK or closed
int       AlertAsk(const char* message, const char* question, unsigned pageId); // 1 for yes, 0 for no

// Tests: called once each alert's window exists, to queue what a user does.
using AlertRunHook = void (*)(AlertWnd* window, void* param);
void      AlertSetRunHook(AlertRunHook hook, void* param); // null: none

// The name the interface calls it by.
inline constexpr auto& AlertShowFatal = AlertShow;
// clang-format on
