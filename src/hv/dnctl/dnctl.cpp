#include "hv/dnctl/dnctl.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/str.h"
#include "engine/gr/img/imgdxt.h"
#include "hv/const/consttxt.h"

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned GLOW_STEPS = 64;
constexpr unsigned BLOCK_BYTES = 8;

int Channel(uint32_t colour, unsigned shift) {
    return int((colour >> shift) & 0xFF);
}

// A control whose data is one number.
class CValueCtl : public AlertCtl {
public:
    CValueCtl(uint32_t key, const OsRect& rect) : AlertCtl(key, rect, 0, nullptr) {}
    bool SetValue(uint32_t value) override {
        if (value != m_value && m_window)
            m_window->AlertWndSetDirty();
        m_value = value;
        return true;
    }
    uint32_t m_value = 0;
};

class CFrame : public AlertCtl {
public:
    CFrame(uint32_t key, const OsRect& rect, uint32_t colour)
        : AlertCtl(key, rect, 0, nullptr), m_colour(colour) {}
    void Draw(AlertWnd& window) override { window.AlertFrameRect(m_colour, m_rect, 2); }

private:
    uint32_t m_colour;
};

class CProgress : public CValueCtl {
public:
    CProgress(uint32_t key, const OsRect& rect, uint32_t colour)
        : CValueCtl(key, rect), m_colour(colour) {}
    void Draw(AlertWnd& window) override {
        uint32_t value = std::min(m_value, DN_PROGRESS_MAX);
        int right = m_rect.left + int(int64_t(m_width) * value / DN_PROGRESS_MAX);
        window.AlertFillRect(m_colour, {m_rect.left, m_rect.top, right, m_rect.bottom});
    }

private:
    uint32_t m_colour;
};

class CPercent : public CValueCtl {
public:
    CPercent(uint32_t key, const OsRect& rect, uint32_t frame, uint32_t text)
        : CValueCtl(key, rect), m_frame(frame), m_textColour(text) {}
    void Draw(AlertWnd& window) override {
        uint32_t value = std::min(m_value, DN_PERCENT_MAX);
        window.AlertFrameRect(m_frame, m_rect, 2);
        int left = m_rect.left + 2;
        int right =
            std::min(m_rect.right - 2, left + int((int64_t(value) * (m_width - 4) + 50) / 100));
        if (right > left)
            window.AlertFillRect(m_frame, {left, m_rect.top + 2, right, m_rect.bottom - 2});
        char text[16];
        StrPrintfA(text, sizeof(text), "%u%%", value);
        window.AlertDrawText(m_textColour, m_rect, DN_PERCENT_TEXT_FORMAT, text);
    }

private:
    uint32_t m_frame;
    uint32_t m_textColour;
};

class CChoice : public AlertCtl {
public:
    CChoice(uint32_t key, const OsRect& rect, uint32_t colour, uint32_t highlight, uint32_t format,
            uint32_t flags, const char* text)
        : AlertCtl(key, rect, flags | ALERT_CTL_DEFAULTABLE | ALERT_CTL_HOVER | ALERT_CTL_TABSTOP,
                   text),
          m_colour(colour), m_highlight(highlight), m_format(format) {}
    void Draw(AlertWnd& window) override {
        uint32_t colour = (m_flags & ALERT_CTL_FOCUS) ? m_highlight : m_colour;
        uint32_t format = m_format;
        if (m_flags & ALERT_CTL_HOT)
            format = (format & ~ALERT_TEXT_BOLD) | ALERT_TEXT_UNDERLINE;
        window.AlertDrawText(colour, m_rect, format, m_text.c_str());
    }

private:
    uint32_t m_colour;
    uint32_t m_highlight;
    uint32_t m_format;
};

class CPattern : public AlertCtl {
public:
    CPattern(uint32_t key, const OsRect& rect, const uint32_t* colours, unsigned count)
        : AlertCtl(key, rect, 0, nullptr), m_colours(colours, colours + count) {}
    void Draw(AlertWnd& window) override {
        // Every row is the same stripes: pixel x takes colour x mod n.
        for (int x = m_rect.left; x < m_rect.right; ++x) {
            uint32_t colour = m_colours[unsigned(x - m_rect.left) % m_colours.size()];
            window.AlertFillRect(colour, {x, m_rect.top, x + 1, m_rect.bottom});
        }
    }

private:
    std::vector<uint32_t> m_colours;
};

class CGlow : public CValueCtl {
public:
    CGlow(uint32_t key, const OsRect& rect, uint32_t highlight, uint32_t upper, uint32_t lower)
        : CValueCtl(key, rect), m_upper(upper), m_lower(lower) {
        for (unsigned k = 0; k < GLOW_STEPS; ++k) {
            for (unsigned c = 0; c < 3; ++c)
                m_table[k][c] = int(k) * (Channel(highlight, 8 * c) - Channel(upper, 8 * c)) / 63;
        }
    }
    void Draw(AlertWnd& window) override {
        int v = int(m_value);
        if (!v)
            return;
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                int d = x + y;
                if (d <= v - 128 || d >= v)
                    continue;
                int stride = 0;
                uint8_t* p = window.AlertWndGetPixels(m_rect.left + x, m_rect.top + y, &stride);
                if (!p || !InBounds(p))
                    continue;
                int k = std::min(d > v - 64 ? d + 64 - v : v - d - 64, 63);
                for (unsigned c = 0; c < 3; ++c)
                    p[c] = uint8_t(std::clamp(p[c] + m_table[63 - k][c], 0, 255));
            }
        }
    }

private:
    // The glow lights only pixels between the bounds, so text and frames keep their colour.
    bool InBounds(const uint8_t* p) const {
        for (unsigned c = 0; c < 3; ++c) {
            if (p[c] < Channel(m_lower, 8 * c) || p[c] > Channel(m_upper, 8 * c))
                return false;
        }
        return true;
    }

    uint32_t m_upper;
    uint32_t m_lower;
    int m_table[GLOW_STEPS][3]; // blue, green, red
};

// Image and shade: the record expands once; a record that does not expand draws nothing.
class CBlocks : public AlertCtl {
public:
    CBlocks(uint32_t key, const OsRect& rect, const DnImage& image, bool shade)
        : AlertCtl(key, rect, 0, nullptr), m_across(image.width / 4), m_down(image.height / 4),
          m_shade(shade) {
        if (!m_across || !m_down || image.expandedBytes != m_across * m_down * BLOCK_BYTES)
            return;
        m_blocks.resize(image.expandedBytes);
        if (!CmpDecompress(m_blocks.data(), image.expandedBytes, image.data, image.compressedBytes,
                           nullptr, 0))
            m_blocks.clear();
    }
    void Draw(AlertWnd& window) override {
        if (m_blocks.empty())
            return;
        for (int cy = 0; cy * 4 < m_height; ++cy) {
            for (int cx = 0; cx * 4 < m_width; ++cx) {
                const uint8_t* block = m_blocks.data() + (size_t(unsigned(cy) % m_down) * m_across +
                                                          unsigned(cx) % m_across) *
                                                             BLOCK_BYTES;
                uint32_t texels[DXT_BLOCK_PIXELS];
                ImgDxtDecodeBlock(texels, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
                DrawCell(window, m_rect.left + cx * 4, m_rect.top + cy * 4, texels);
            }
        }
    }

private:
    void DrawCell(AlertWnd& window, int left, int top, const uint32_t* texels) {
        for (int i = 0; i < int(DXT_BLOCK_PIXELS); ++i) {
            int x = left + i % 4;
            int y = top + i / 4;
            int stride = 0;
            uint8_t* p = x < m_rect.right && y < m_rect.bottom
                             ? window.AlertWndGetPixels(x, y, &stride)
                             : nullptr;
            if (!p)
                continue;
            uint32_t texel = texels[i];
            for (unsigned c = 0; c < 3; ++c) {
                int value = Channel(texel, 8 * c);
                if (m_shade)
                    p[c] = uint8_t((p[c] * value + 128) / 255);
                else if (texel >> 24)
                    p[c] = uint8_t(value);
            }
        }
    }

    std::vector<uint8_t> m_blocks;
    uint32_t m_across;
    uint32_t m_down;
    bool m_shade;
};

} // namespace

AlertCtl* DnCtlFrameCreate(uint32_t key, const OsRect& rect, uint32_t colour) {
    return new CFrame(key, rect, colour);
}

AlertCtl* DnCtlGlowCreate(uint32_t key, const OsRect& rect, uint32_t highlight, uint32_t upper,
                          uint32_t lower) {
    return new CGlow(key, rect, highlight, upper, lower);
}

AlertCtl* DnCtlImageCreate(uint32_t key, const OsRect& rect, const DnImage& image) {
    return new CBlocks(key, rect, image, false);
}

AlertCtl* DnCtlShadeCreate(uint32_t key, const OsRect& rect, const DnImage& image) {
    return new CBlocks(key, rect, image, true);
}

AlertCtl* DnCtlPatternCreate(uint32_t key, const OsRect& rect, const uint32_t* colours,
                             unsigned count) {
    ASSERTMSG(count, "patternCount");
    return new CPattern(key, rect, colours, count);
}

AlertCtl* DnCtlChoiceCreate(uint32_t key, const OsRect& rect, uint32_t colour, uint32_t highlight,
                            uint32_t format, uint32_t flags, const char* text) {
    return new CChoice(key, rect, colour, highlight, format, flags, text);
}

AlertCtl* DnCtlProgressCreate(uint32_t key, const OsRect& rect, uint32_t colour) {
    return new CProgress(key, rect, colour);
}

AlertCtl* DnCtlPercentCreate(uint32_t key, const OsRect& rect, uint32_t frame, uint32_t text) {
    return new CPercent(key, rect, frame, text);
}

void DnCtlSetValue(AlertCtl* control, uint32_t value) {
    bool valued = control->SetValue(value);
    ASSERTMSG(valued, "control takes a value");
}

OsRect DnCtlCenter(const OsRect& area, int width, int height, int windowWidth, int windowHeight) {
    int left = area.left + (area.right - area.left - width) / 2;
    int top = area.top + (area.bottom - area.top - height) / 2;
    left = std::max(0, std::min(left, windowWidth - width));
    top = std::max(0, std::min(top, windowHeight - height));
    return {left, top, left + width, top + height};
}

void DnCtlPhaseText(unsigned phase, uint32_t bytes, uint32_t rate, char* out, unsigned chars) {
    constexpr uint32_t MEGABYTE = 1024000; // the window's own megabyte: 1000 kilobytes
    uint32_t kbPerSec = uint32_t((uint64_t(rate) + 512) >> 10);
    switch (phase) {
    case 0:
        StrPrintfA(out, chars, "%s", ConstTxtEmbGet(14));
        return;
    case 2:
        if (bytes < MEGABYTE)
            StrPrintfA(out, chars, ConstTxtEmbGet(18), bytes >> 10, kbPerSec);
        else
            StrPrintfA(out, chars, ConstTxtEmbGet(17), bytes / MEGABYTE,
                       (bytes / (MEGABYTE / 10)) % 10, kbPerSec);
        return;
    case 3:
        StrPrintfA(out, chars, "%s", ConstTxtEmbGet(19));
        return;
    case 4:
        StrPrintfA(out, chars, "%s", ConstTxtEmbGet(20));
        return;
    case 5:
        StrPrintfA(out, chars, "%s", ConstTxtEmbGet(21));
        return;
    default:
        StrPrintfA(out, chars, "");
        return;
    }
}

void DnCtlFilesLeftText(int filesLeft, char* out, unsigned chars) {
    if (filesLeft < 0) {
        StrPrintfA(out, chars, "");
        return;
    }
    StrPrintfA(out, chars, ConstTxtEmbGet(filesLeft == 1 ? 22 : 23), unsigned(filesLeft));
}
