#include "hv/alert/alertapi.h"

namespace {

constexpr uint32_t OPAQUE_BLACK = 0xFF000000;
constexpr int BEVEL_DELTA = 64;
constexpr int FOCUS_INSET = 4;

class AlertButton : public AlertCtl {
public:
    AlertButton(uint32_t id, const OsRect& rect, uint32_t face, uint32_t textColour, uint32_t flags,
                const char* text)
        : AlertCtl(id, rect, flags | ALERT_CTL_DEFAULTABLE | ALERT_CTL_HOVER | ALERT_CTL_TABSTOP,
                   text),
          m_face(face), m_textColour(textColour) {}

    void Draw(AlertWnd& window) override {
        bool isDefault = m_flags & ALERT_CTL_SHOW_DEFAULT;
        bool pressed = m_flags & ALERT_CTL_PRESSED;
        OsRect face = m_rect;
        if (isDefault) {
            window.AlertFrameRect(OPAQUE_BLACK, m_rect, 1);
            face = {face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
        }
        if (!pressed)
            window.AlertDrawBevel(m_face, face, 1, 2, BEVEL_DELTA, -BEVEL_DELTA);
        else if (isDefault)
            window.AlertDrawBevel(m_face, face, 1, 1, -BEVEL_DELTA, -BEVEL_DELTA);
        else
            window.AlertDrawBevel(m_face, face, 2, 2, -BEVEL_DELTA, -BEVEL_DELTA);
        int shift = pressed ? 1 : 0;
        OsRect text = {m_rect.left + shift, m_rect.top + shift, m_rect.right + shift,
                       m_rect.bottom + shift};
        window.AlertDrawText(m_textColour, text, ALERT_TEXT_CENTER | ALERT_TEXT_VCENTER,
                             m_text.c_str());
        if ((m_flags & ALERT_CTL_FOCUS) && m_width > 2 * FOCUS_INSET &&
            m_height > 2 * FOCUS_INSET) {
            window.AlertFocusRect(m_textColour,
                                  {m_rect.left + FOCUS_INSET, m_rect.top + FOCUS_INSET,
                                   m_rect.right - FOCUS_INSET, m_rect.bottom - FOCUS_INSET});
        }
    }

private:
    uint32_t m_face;
    uint32_t m_textColour;
};

class AlertPanel : public AlertCtl {
public:
    AlertPanel(uint32_t id, const OsRect& rect, uint32_t colour)
        : AlertCtl(id, rect, 0, nullptr), m_colour(colour) {}
    void Draw(AlertWnd& window) override { window.AlertFillRect(m_colour, m_rect); }

private:
    uint32_t m_colour;
};

class AlertLink : public AlertCtl {
public:
    AlertLink(uint32_t id, const OsRect& rect, uint32_t colour, uint32_t hotColour, uint32_t format,
              const char* text)
        : AlertCtl(id, rect, ALERT_CTL_DEFAULTABLE | ALERT_CTL_HOVER | ALERT_CTL_TABSTOP, text),
          m_colour(colour), m_hotColour(hotColour), m_format(format | ALERT_TEXT_UNDERLINE) {}

    void Draw(AlertWnd& window) override {
        uint32_t colour = (m_flags & ALERT_CTL_HOT) ? m_hotColour : m_colour;
        window.AlertDrawText(colour, m_rect, m_format, m_text.c_str());
        if (m_flags & ALERT_CTL_FOCUS) {
            OsRect extent = window.AlertTextExtent(m_format, m_rect, m_text.c_str());
            window.AlertFocusRect(colour,
                                  {extent.left - 1, extent.top, extent.right + 1, extent.bottom});
        }
    }

private:
    uint32_t m_colour;
    uint32_t m_hotColour;
    uint32_t m_format;
};

class AlertText : public AlertCtl {
public:
    AlertText(uint32_t id, const OsRect& rect, uint32_t colour, uint32_t format, const char* text)
        : AlertCtl(id, rect, 0, text), m_colour(colour), m_format(format) {}
    void Draw(AlertWnd& window) override {
        window.AlertDrawText(m_colour, m_rect, m_format, m_text.c_str());
    }

private:
    uint32_t m_colour;
    uint32_t m_format;
};

} // namespace

AlertCtl* AlertButtonCreate(uint32_t id, const OsRect& rect, uint32_t face, uint32_t textColour,
                            uint32_t flags, const char* text) {
    return new AlertButton(id, rect, face, textColour, flags, text);
}

AlertCtl* AlertPanelCreate(uint32_t id, const OsRect& rect, uint32_t colour) {
    return new AlertPanel(id, rect, colour);
}

AlertCtl* AlertLinkCreate(uint32_t id, const OsRect& rect, uint32_t colour, uint32_t hotColour,
                          uint32_t format, const char* text) {
    return new AlertLink(id, rect, colour, hotColour, format, text);
}

AlertCtl* AlertTextCreate(uint32_t id, const OsRect& rect, uint32_t colour, uint32_t format,
                          const char* text) {
    return new AlertText(id, rect, colour, format, text);
}
