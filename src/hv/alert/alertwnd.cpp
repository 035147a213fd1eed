#include "hv/alert/alertapi.h"

#include "base/os/win32/exe/errdump/errapi.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// Engine key codes the window answers.
constexpr unsigned KEY_SHIFT = 2;
constexpr unsigned KEY_RETURN = 20;
constexpr unsigned KEY_SPACE = 21;
constexpr unsigned KEY_TAB = 22;
constexpr unsigned KEY_DOWN = 28;
constexpr unsigned KEY_LEFT = 29;
constexpr unsigned KEY_RIGHT = 30;
constexpr unsigned KEY_UP = 31;

constexpr unsigned MOUSE_LEFT = 0;
constexpr unsigned FONT_STYLES = 3; // regular, bold, underlined per height

bool Holds(const OsRect& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

uint8_t Channel(uint32_t colour, unsigned shift) {
    return uint8_t(colour >> shift);
}

uint32_t ShiftChannels(uint32_t colour, int delta) {
    uint32_t out = colour & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        int value = std::clamp(int(Channel(colour, shift)) + delta, 0, 255);
        out |= uint32_t(value) << shift;
    }
    return out;
}

} // namespace

AlertCtl::AlertCtl(uint32_t id, const OsRect& rect, uint32_t flags, const char* text)
    : m_text(text ? text : ""), m_flags(flags), m_id(id), m_rect(rect),
      m_width(rect.right - rect.left), m_height(rect.bottom - rect.top) {}

void AlertCtlSetFlags(AlertCtl* control, uint32_t values, uint32_t mask) {
    uint32_t flags = (values & mask) | (control->m_flags & ~mask);
    if (flags == control->m_flags)
        return;
    control->m_flags = flags;
    if (control->m_window)
        control->m_window->AlertWndSetDirty();
}

AlertWnd::~AlertWnd() {
    AlertWndDestroy();
}

void AlertWnd::AlertWndInit(const char* title, unsigned width, unsigned height, uint32_t flags) {
    OsDialogCreate(title, width, height, flags != 0);
    static const int s_heights[] = {15, 18, 22};
    unsigned index = 0;
    for (int height : s_heights) {
        m_fonts[index++] = OsDialogAddFont(height, false, false);
        m_fonts[index++] = OsDialogAddFont(height, true, false);
        m_fonts[index++] = OsDialogAddFont(height, false, true);
    }
    m_dirty = true;
}

void AlertWnd::AlertWndAddControls(std::initializer_list<AlertCtl*> controls) {
    for (AlertCtl* control : controls) {
        ASSERT(control && !control->m_window);
        control->m_window = this;
        m_controls.push_back(control);
    }
    m_dirty = true;
    AlertWndMoveFocus(false, false);
}

void AlertWnd::AlertWndDestroy() {
    AlertWndClearControls();
    OsDialogDestroy();
}

void AlertWnd::AlertWndClearControls() {
    StopHover();
    while (!m_controls.empty()) {
        delete m_controls.back();
        m_controls.pop_back();
    }
    m_hot = nullptr;
    m_dirty = true;
}

AlertCtl* AlertWnd::AlertWndFindByFlags(uint32_t bits) const {
    for (AlertCtl* control : m_controls) {
        if ((control->m_flags & bits) == bits)
            return control;
    }
    return nullptr;
}

AlertCtl* AlertWnd::AlertWndHitTest(int x, int y) const {
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        if (Holds((*it)->m_rect, x, y))
            return *it;
    }
    return nullptr;
}

void AlertWnd::AlertWndPress(AlertCtl* control) {
    if (!control)
        return;
    AlertCtlSetFlags(control, ALERT_CTL_PRESSED, ALERT_CTL_PRESSED);
    m_dirty = true;
}

void AlertWnd::AlertWndActivate(AlertCtl* control) {
    if (control && (control->m_flags & ALERT_CTL_PRESSED) && control->m_id)
        AlertWndCommand(control->m_id);
    for (AlertCtl* each : m_controls)
        AlertCtlSetFlags(each, 0, ALERT_CTL_PRESSED);
    m_dirty = true;
}

void AlertWnd::AlertWndMoveFocus(bool move, bool backwards) {
    AlertCtl* current = AlertWndFindByFlags(ALERT_CTL_FOCUS);
    AlertCtl* defaultCtl = nullptr;
    AlertCtl* firstStop = nullptr;
    AlertCtl* lastStop = nullptr;
    AlertCtl* stopBefore = nullptr;
    AlertCtl* stopAfter = nullptr;
    bool passedCurrent = false;
    for (AlertCtl* control : m_controls) {
        if (!defaultCtl && (control->m_flags & ALERT_CTL_DEFAULT))
            defaultCtl = control;
        if (control == current) {
            passedCurrent = true;
        } else if (control->m_flags & ALERT_CTL_TABSTOP) {
            if (!passedCurrent)
                stopBefore = control;
            else if (!stopAfter)
                stopAfter = control;
        }
        if (control->m_flags & ALERT_CTL_TABSTOP) {
            firstStop = firstStop ? firstStop : control;
            lastStop = control;
        }
    }
    AlertCtl* focus = current;
    if (move && current)
        focus = backwards ? stopBefore : stopAfter;
    else if (move)
        focus = nullptr;
    if (!focus)
        focus = backwards ? lastStop : firstStop;
    for (AlertCtl* control : m_controls)
        AlertCtlSetFlags(control, 0, ALERT_CTL_FOCUS | ALERT_CTL_SHOW_DEFAULT);
    if (focus) {
        AlertCtlSetFlags(focus, ALERT_CTL_FOCUS, ALERT_CTL_FOCUS);
        if (focus->m_flags & ALERT_CTL_DEFAULTABLE) {
            AlertCtlSetFlags(focus, ALERT_CTL_SHOW_DEFAULT, ALERT_CTL_SHOW_DEFAULT);
            return;
        }
    }
    if (defaultCtl)
        AlertCtlSetFlags(defaultCtl, ALERT_CTL_SHOW_DEFAULT, ALERT_CTL_SHOW_DEFAULT);
}

void AlertWnd::AlertWndUpdate() {
    if (!m_dirty || !OsDialogGetWindow())
        return;
    m_dirty = false;
    OsDialogRedraw();
}

void AlertWnd::AlertWndPaint(uint8_t* pixels, unsigned width) {
    m_pixels = pixels;
    m_stride = int(width);
    m_rows = int(OsDialogGetHeight());
    for (AlertCtl* control : m_controls)
        control->Draw(*this);
    m_pixels = nullptr;
}

void AlertWnd::OnInput(const OsInputRecord& record) {
    switch (record.type) {
    case OS_INPUT_KEY_DOWN:
        OnKeyDown(record.value);
        break;
    case OS_INPUT_KEY_UP:
        OnKeyUp(record.value);
        break;
    case OS_INPUT_MOUSE_DOWN:
        if (record.value == MOUSE_LEFT)
            AlertWndPress(AlertWndHitTest(record.x, record.y));
        break;
    case OS_INPUT_MOUSE_UP:
        if (record.value == MOUSE_LEFT)
            AlertWndActivate(AlertWndHitTest(record.x, record.y));
        break;
    case OS_INPUT_MOUSE_MOVE:
        OnMouseMove(record.x, record.y);
        break;
    case OS_INPUT_TIMER:
        StopHover();
        if (m_hot && !(m_hot->m_flags & ALERT_CTL_FOCUS)) {
            for (AlertCtl* control : m_controls)
                AlertCtlSetFlags(control, 0, ALERT_CTL_FOCUS);
            AlertCtlSetFlags(m_hot, ALERT_CTL_FOCUS, ALERT_CTL_FOCUS);
        }
        break;
    default:
        break;
    }
}

void AlertWnd::OnKeyDown(unsigned key) {
    if (key == KEY_SHIFT) {
        m_shift = true;
        return;
    }
    bool forwards = key == KEY_TAB ? !m_shift : key == KEY_DOWN || key == KEY_RIGHT;
    bool backwards = key == KEY_TAB ? m_shift : key == KEY_LEFT || key == KEY_UP;
    if (key != KEY_RETURN && key != KEY_SPACE && !forwards && !backwards)
        return;
    StopHover();
    AlertCtl* focus = AlertWndFindByFlags(ALERT_CTL_FOCUS | ALERT_CTL_DEFAULTABLE);
    if (key == KEY_RETURN) {
        AlertWndPress(focus ? focus : AlertWndFindByFlags(ALERT_CTL_SHOW_DEFAULT));
    } else if (key == KEY_SPACE) {
        AlertWndPress(focus);
    } else if (!AlertWndFindByFlags(ALERT_CTL_PRESSED)) {
        AlertWndMoveFocus(true, backwards);
    }
}

void AlertWnd::OnKeyUp(unsigned key) {
    if (key == KEY_SHIFT) {
        m_shift = false;
        return;
    }
    if (key != KEY_RETURN && key != KEY_SPACE)
        return;
    if (AlertCtl* pressed = AlertWndFindByFlags(ALERT_CTL_PRESSED | ALERT_CTL_DEFAULTABLE))
        AlertWndActivate(pressed);
}

void AlertWnd::OnMouseMove(int x, int y) {
    AlertCtl* under = AlertWndHitTest(x, y);
    if (under && !(under->m_flags & ALERT_CTL_HOVER))
        under = nullptr;
    if (under == m_hot)
        return;
    if (m_hot)
        AlertCtlSetFlags(m_hot, 0, ALERT_CTL_HOT);
    m_hot = under;
    if (!under) {
        StopHover();
        return;
    }
    AlertCtlSetFlags(under, ALERT_CTL_HOT, ALERT_CTL_HOT);
    OsDialogSetTimer(ALERT_HOVER_MS);
}

void AlertWnd::StopHover() {
    OsDialogKillTimer();
}

void AlertWnd::BlendPixel(int x, int y, uint32_t colour) {
    if (!m_pixels || x < 0 || y < 0 || x >= m_stride || y >= m_rows)
        return;
    unsigned alpha = colour >> 24;
    uint8_t* p = m_pixels + (size_t(y) * size_t(m_stride) + size_t(x)) * 3;
    // Blue, green, red in the buffer; red, green, blue from bit 16 down in the colour.
    for (unsigned i = 0; i < 3; ++i) {
        unsigned channel = Channel(colour, 8 * i);
        p[i] = uint8_t((channel * alpha + p[i] * (255 - alpha) + 128) / 255);
    }
}

uint8_t* AlertWnd::AlertWndGetPixels(int x, int y, int* stride) {
    *stride = m_stride;
    if (!m_pixels || x < 0 || y < 0 || x >= m_stride || y >= m_rows)
        return nullptr;
    return m_pixels + (size_t(y) * size_t(m_stride) + size_t(x)) * 3;
}

void AlertWnd::AlertFillRect(uint32_t colour, const OsRect& rect) {
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, m_rows); ++y) {
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, m_stride); ++x)
            BlendPixel(x, y, colour);
    }
}

void AlertWnd::AlertFrameRect(uint32_t colour, const OsRect& rect, int thickness) {
    int t = std::max(thickness, 0);
    AlertFillRect(colour, {rect.left, rect.top, rect.right, std::min(rect.top + t, rect.bottom)});
    AlertFillRect(colour,
                  {rect.left, std::max(rect.bottom - t, rect.top + t), rect.right, rect.bottom});
    AlertFillRect(colour,
                  {rect.left, rect.top + t, std::min(rect.left + t, rect.right), rect.bottom - t});
    AlertFillRect(colour, {std::max(rect.right - t, rect.left + t), rect.top + t, rect.right,
                           rect.bottom - t});
}

void AlertWnd::AlertFocusRect(uint32_t colour, const OsRect& rect) {
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            bool border =
                y == rect.top || y == rect.bottom - 1 || x == rect.left || x == rect.right - 1;
            if (border && ((x + y) & 1) == 0)
                BlendPixel(x, y, colour);
        }
    }
}

void AlertWnd::AlertDrawBevel(uint32_t colour, const OsRect& rect, int topLeft, int bottomRight,
                              int lightDelta, int darkDelta) {
    uint32_t light = ShiftChannels(colour, lightDelta);
    uint32_t dark = ShiftChannels(colour, darkDelta);
    // One colour per pixel, so a translucent colour blends once; the dark bands win the
    // two corners they share with the light ones.
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, m_rows); ++y) {
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, m_stride); ++x) {
            uint32_t c = colour;
            if (y >= rect.bottom - bottomRight || x >= rect.right - bottomRight)
                c = dark;
            else if (y < rect.top + topLeft || x < rect.left + topLeft)
                c = light;
            BlendPixel(x, y, c);
        }
    }
}

unsigned AlertWnd::Font(uint32_t format) const {
    unsigned size = (format & ALERT_TEXT_SIZE_18) ? 1 : (format & ALERT_TEXT_SIZE_22) ? 2 : 0;
    unsigned style = (format & ALERT_TEXT_BOLD) ? 1 : (format & ALERT_TEXT_UNDERLINE) ? 2 : 0;
    return m_fonts[size * FONT_STYLES + style];
}

int AlertWnd::AlertTextHeight(uint32_t format) {
    return int(OsDialogGetFontHeight(Font(format)));
}

int AlertWnd::AlertTextWidth(uint32_t format, const char* text) {
    const char* end = text;
    while (*end && *end != '\n')
        ++end;
    return int(OsDialogTextWidth(Font(format), text, unsigned(end - text)));
}

OsRect AlertWnd::AlertTextExtent(uint32_t format, const OsRect& rect, const char* text) {
    int width = AlertTextWidth(format, text);
    int height = AlertTextHeight(format);
    int left = rect.left;
    if (format & ALERT_TEXT_RIGHT)
        left = rect.right - width;
    if (format & ALERT_TEXT_CENTER)
        left = rect.left + (rect.right - rect.left - width) / 2;
    int top = rect.top;
    if (format & ALERT_TEXT_BOTTOM)
        top = rect.bottom - height;
    if (format & ALERT_TEXT_VCENTER)
        top = rect.top + (rect.bottom - rect.top - height) / 2;
    return {left, top, left + width, top + height};
}

void AlertWnd::AlertDrawText(uint32_t colour, const OsRect& rect, uint32_t format,
                             const char* text) {
    unsigned alpha = colour >> 24;
    if (alpha == 0xFF || !m_pixels) {
        DrawTextOpaque(colour, rect, format, text);
        return;
    }
    // The font draws solid pixels: draw them opaque over a copy, then blend every pixel the
    // text took back over what was there.
    size_t bytes = size_t(m_stride) * size_t(m_rows) * 3;
    std::vector<uint8_t> before(m_pixels, m_pixels + bytes);
    DrawTextOpaque(colour, rect, format, text);
    for (size_t i = 0; i < bytes; i += 3) {
        if (std::equal(m_pixels + i, m_pixels + i + 3, before.begin() + ptrdiff_t(i)))
            continue;
        for (unsigned c = 0; c < 3; ++c)
            m_pixels[i + c] =
                uint8_t((m_pixels[i + c] * alpha + before[i + c] * (255 - alpha) + 128) / 255);
    }
}

void AlertWnd::DrawTextOpaque(uint32_t colour, const OsRect& rect, uint32_t format,
                              const char* text) {
    unsigned font = Font(format);
    const uint8_t rgb[3] = {Channel(colour, 0), Channel(colour, 8), Channel(colour, 16)};
    unsigned flags = format & (ALERT_TEXT_CENTER | ALERT_TEXT_RIGHT | ALERT_TEXT_VCENTER |
                               ALERT_TEXT_BOTTOM | ALERT_TEXT_WRAP);
    if (!(format & ALERT_TEXT_WRAP)) {
        OsDialogDrawText(font, rgb, rect, flags, text, nullptr);
        return;
    }
    int lineHeight = int(OsDialogGetFontHeight(font));
    OsRect line = rect;
    while (text && *text && line.top <= rect.bottom - lineHeight) {
        const char* next = nullptr;
        OsDialogDrawText(font, rgb, line, flags, text, &next);
        if (!next || next == text)
            break;
        text = next;
        line.top += lineHeight;
    }
}
