#include "platform/gdi/gdifont.h"

#include <algorithm>
#include <cstring>

struct GdiFont {
    int32_t height;
    uint32_t flags;
};

namespace {

constexpr int32_t GLYPH_ROWS = 9;  // capitals in rows 0-6, descenders in 7-8
constexpr int32_t GLYPH_COLS = 5;  // bit 0x10 is the leftmost column
constexpr int32_t GLYPH_TOP = 1;   // grid line of glyph row 0
constexpr int32_t BASELINE = 8;    // grid line under glyph row 6
constexpr int32_t SPACE_WIDTH = 2; // grid cells of a space, before the gap
constexpr char32_t FIRST_GLYPH = 0x20;
constexpr char32_t LAST_GLYPH = 0x7E;

using GlyphRows = uint8_t[GLYPH_ROWS];

// Printable ASCII from the space to the tilde; narrow glyphs keep to the left columns.
constexpr GlyphRows GLYPHS[LAST_GLYPH - FIRST_GLYPH + 1] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},                            // space
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x00, 0x10, 0, 0},       // !
    {0x14, 0x14, 0, 0, 0, 0, 0, 0, 0},                      // "
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A, 0, 0},       // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04, 0, 0},       // $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03, 0, 0},       // %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D, 0, 0},       // &
    {0x10, 0x10, 0, 0, 0, 0, 0, 0, 0},                      // '
    {0x04, 0x08, 0x10, 0x10, 0x10, 0x08, 0x04, 0, 0},       // (
    {0x10, 0x08, 0x04, 0x04, 0x04, 0x08, 0x10, 0, 0},       // )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00, 0, 0},       // *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00, 0, 0},       // +
    {0, 0, 0, 0, 0, 0x08, 0x08, 0x10, 0},                   // ,
    {0, 0, 0, 0x1E, 0, 0, 0, 0, 0},                         // -
    {0, 0, 0, 0, 0, 0, 0x10, 0, 0},                         // .
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00, 0, 0},       // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E, 0, 0},       // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E, 0, 0},       // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F, 0, 0},       // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E, 0, 0},       // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02, 0, 0},       // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E, 0, 0},       // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E, 0, 0},       // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08, 0, 0},       // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E, 0, 0},       // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C, 0, 0},       // 9
    {0, 0, 0x10, 0, 0, 0x10, 0, 0, 0},                      // :
    {0, 0, 0x08, 0, 0, 0x08, 0x08, 0x10, 0},                // ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02, 0, 0},       // <
    {0, 0, 0x1F, 0, 0x1F, 0, 0, 0, 0},                      // =
    {0x10, 0x08, 0x04, 0x02, 0x04, 0x08, 0x10, 0, 0},       // >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04, 0, 0},       // ?
    {0x0E, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0F, 0, 0},       // @
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0, 0},       // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E, 0, 0},       // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E, 0, 0},       // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C, 0, 0},       // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F, 0, 0},       // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10, 0, 0},       // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F, 0, 0},       // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0, 0},       // H
    {0x1C, 0x08, 0x08, 0x08, 0x08, 0x08, 0x1C, 0, 0},       // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C, 0, 0},       // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11, 0, 0},       // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F, 0, 0},       // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11, 0, 0},       // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0, 0},       // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0, 0},       // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10, 0, 0},       // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D, 0, 0},       // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11, 0, 0},       // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E, 0, 0},       // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0, 0},       // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0, 0},       // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04, 0, 0},       // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A, 0, 0},       // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11, 0, 0},       // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0, 0},       // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0, 0},       // Z
    {0x1C, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1C, 0, 0},       // [
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00, 0, 0},       // backslash
    {0x1C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x1C, 0, 0},       // ]
    {0x04, 0x0A, 0x11, 0, 0, 0, 0, 0, 0},                   // ^
    {0, 0, 0, 0, 0, 0, 0, 0x1F, 0},                         // _
    {0x10, 0x08, 0, 0, 0, 0, 0, 0, 0},                      // `
    {0, 0, 0x0E, 0x01, 0x0F, 0x11, 0x0F, 0, 0},             // a
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E, 0, 0},       // b
    {0, 0, 0x0E, 0x10, 0x10, 0x11, 0x0E, 0, 0},             // c
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F, 0, 0},       // d
    {0, 0, 0x0E, 0x11, 0x1F, 0x10, 0x0E, 0, 0},             // e
    {0x06, 0x08, 0x1E, 0x08, 0x08, 0x08, 0x08, 0, 0},       // f
    {0, 0, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x0E},       // g
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11, 0, 0},       // h
    {0x10, 0x00, 0x10, 0x10, 0x10, 0x10, 0x10, 0, 0},       // i
    {0x04, 0x00, 0x04, 0x04, 0x04, 0x04, 0x04, 0x14, 0x08}, // j
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12, 0, 0},       // k
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x08, 0, 0},       // l
    {0, 0, 0x1A, 0x15, 0x15, 0x15, 0x15, 0, 0},             // m
    {0, 0, 0x16, 0x19, 0x11, 0x11, 0x11, 0, 0},             // n
    {0, 0, 0x0E, 0x11, 0x11, 0x11, 0x0E, 0, 0},             // o
    {0, 0, 0x1E, 0x11, 0x11, 0x11, 0x1E, 0x10, 0x10},       // p
    {0, 0, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x01},       // q
    {0, 0, 0x16, 0x19, 0x10, 0x10, 0x10, 0, 0},             // r
    {0, 0, 0x0F, 0x10, 0x0E, 0x01, 0x1E, 0, 0},             // s
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x08, 0x06, 0, 0},       // t
    {0, 0, 0x11, 0x11, 0x11, 0x13, 0x0D, 0, 0},             // u
    {0, 0, 0x11, 0x11, 0x11, 0x0A, 0x04, 0, 0},             // v
    {0, 0, 0x11, 0x11, 0x15, 0x15, 0x0A, 0, 0},             // w
    {0, 0, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0, 0},             // x
    {0, 0, 0x11, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x0E},       // y
    {0, 0, 0x1F, 0x02, 0x04, 0x08, 0x1F, 0, 0},             // z
    {0x04, 0x08, 0x08, 0x10, 0x08, 0x08, 0x04, 0, 0},       // {
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0},    // |
    {0x10, 0x08, 0x08, 0x04, 0x08, 0x08, 0x10, 0, 0},       // }
    {0, 0, 0x08, 0x15, 0x02, 0, 0, 0, 0},                   // ~
};

constexpr GlyphRows BOX_GLYPH = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0, 0};

const uint8_t* GlyphOf(char32_t c) {
    if (c >= FIRST_GLYPH && c <= LAST_GLYPH)
        return GLYPHS[c - FIRST_GLYPH];
    return BOX_GLYPH;
}

// Grid cells a glyph covers: up to its rightmost used column.
int32_t GlyphWidth(const uint8_t* rows) {
    uint8_t used = 0;
    for (int32_t r = 0; r < GLYPH_ROWS; ++r)
        used |= rows[r];
    if (!used)
        return SPACE_WIDTH;
    int32_t width = GLYPH_COLS;
    while (!(used & 1)) {
        used >>= 1;
        --width;
    }
    return width;
}

// Pixel of a grid line.
int32_t Scale(const GdiFont* font, int32_t gridLine) {
    return gridLine * font->height / GDI_FONT_GRID;
}

int32_t BoldOffset(const GdiFont* font) {
    return (font->flags & GDI_FONT_BOLD) ? std::max(1, font->height / GDI_FONT_GRID) : 0;
}

// One character: its code point (a box for broken UTF-8) and its length in bytes.
char32_t Decode(const char* text, size_t bytes, size_t pos, size_t* length) {
    auto byte = [&](size_t i) { return uint8_t(text[pos + i]); };
    uint8_t lead = byte(0);
    size_t count = 1;
    char32_t c = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        c = lead & 0x07;
    } else if (lead >= 0x80) {
        *length = 1;
        return 0xFFFD;
    }
    if (count > bytes - pos) {
        *length = 1;
        return 0xFFFD;
    }
    for (size_t i = 1; i < count; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            *length = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i) & 0x3F);
    }
    *length = count;
    return c;
}

// Pixels the pen moves for one character.
int32_t Advance(const GdiFont* font, char32_t c) {
    int32_t cells = (font->flags & GDI_FONT_FIXED) ? GLYPH_COLS : GlyphWidth(GlyphOf(c));
    return Scale(font, cells + 1) + BoldOffset(font);
}

void DrawGlyph(GdiBitmap* bitmap, const GdiFont* font, int32_t x, int32_t top, char32_t c,
               GdiColor color) {
    const uint8_t* rows = GlyphOf(c);
    int32_t shift = 0;
    if (font->flags & GDI_FONT_FIXED)
        shift = (GLYPH_COLS - GlyphWidth(rows)) / 2;
    int32_t bold = BoldOffset(font);
    for (int32_t r = 0; r < GLYPH_ROWS; ++r) {
        if (!rows[r])
            continue;
        int32_t y0 = top + Scale(font, GLYPH_TOP + r);
        int32_t y1 = top + Scale(font, GLYPH_TOP + r + 1);
        for (int32_t col = 0; col < GLYPH_COLS; ++col) {
            if (!(rows[r] & (0x10 >> col)))
                continue;
            int32_t x0 = x + Scale(font, col + shift);
            int32_t x1 = x + Scale(font, col + shift + 1);
            GdiFillRect(bitmap, {x0, y0, x1 + bold, y1}, color);
        }
    }
}

} // namespace

GdiFont* GdiFontCreate(int32_t height, uint32_t flags) {
    if (height < 1 || height > GDI_FONT_MAX_HEIGHT)
        return nullptr;
    return new GdiFont{height, flags};
}

void GdiFontFree(GdiFont* font) {
    delete font;
}

int32_t GdiFontHeight(const GdiFont* font) {
    return font ? font->height : 0;
}

int32_t GdiFontAscent(const GdiFont* font) {
    return font ? Scale(font, BASELINE) : 0;
}

size_t GdiCharNext(const char* text, size_t bytes, size_t pos) {
    if (!text || pos >= bytes)
        return bytes;
    size_t length;
    Decode(text, bytes, pos, &length);
    return pos + length;
}

bool GdiCharHasGlyph(uint32_t codePoint) {
    return codePoint >= FIRST_GLYPH && codePoint <= LAST_GLYPH;
}

int32_t GdiTextWidth(const GdiFont* font, const char* text, size_t bytes) {
    if (!font || !text)
        return 0;
    int32_t width = 0;
    for (size_t pos = 0; pos < bytes;) {
        size_t length;
        char32_t c = Decode(text, bytes, pos, &length);
        width += Advance(font, c);
        pos += length;
    }
    return width;
}

size_t GdiTextFit(const GdiFont* font, const char* text, size_t bytes, int32_t maxWidth) {
    if (!font || !text)
        return 0;
    int32_t width = 0;
    size_t pos = 0;
    while (pos < bytes) {
        size_t length;
        char32_t c = Decode(text, bytes, pos, &length);
        width += Advance(font, c);
        if (width > maxWidth)
            break;
        pos += length;
    }
    return pos;
}

void GdiTextOut(GdiBitmap* bitmap, const GdiFont* font, int32_t x, int32_t y, uint32_t align,
                GdiColor color, const OsRect* clip, const char* text, size_t bytes) {
    if (!bitmap || !bitmap->pixels || !font || !text)
        return;
    int32_t width = GdiTextWidth(font, text, bytes);
    if ((align & GDI_TA_CENTER) == GDI_TA_CENTER)
        x -= width / 2;
    else if (align & GDI_TA_RIGHT)
        x -= width;
    int32_t top = y;
    if ((align & GDI_TA_BASELINE) == GDI_TA_BASELINE)
        top = y - GdiFontAscent(font);
    else if (align & GDI_TA_BOTTOM)
        top = y - font->height;

    OsRect saved = bitmap->clip;
    if (clip)
        GdiBitmapSetClip(bitmap, clip);
    bitmap->clip = {std::max(saved.left, bitmap->clip.left), std::max(saved.top, bitmap->clip.top),
                    std::min(saved.right, bitmap->clip.right),
                    std::min(saved.bottom, bitmap->clip.bottom)};

    int32_t pen = x;
    for (size_t pos = 0; pos < bytes;) {
        size_t length;
        char32_t c = Decode(text, bytes, pos, &length);
        DrawGlyph(bitmap, font, pen, top, c, color);
        pen += Advance(font, c);
        pos += length;
    }
    if (font->flags & GDI_FONT_UNDERLINE) {
        int32_t y0 = top + Scale(font, BASELINE + 1);
        int32_t y1 = std::max(y0 + 1, top + Scale(font, BASELINE + 2) - 1);
        GdiFillRect(bitmap, {x, y0, pen, y1}, color);
    }
    bitmap->clip = saved;
}

size_t GdiTextBreak(const GdiFont* font, const char* text, size_t bytes, int32_t width,
                    bool atSpaces) {
    if (!font || !text)
        return 0;
    const void* newline = memchr(text, '\n', bytes);
    size_t line = newline ? size_t(static_cast<const char*>(newline) - text) : bytes;
    size_t cut = GdiTextFit(font, text, line, width);
    if (cut == line)
        return line;
    // A rectangle narrower than one character still takes one, or the caller's next
    // line would start where this one did.
    if (cut == 0)
        cut = GdiCharNext(text, line, 0);
    if (!atSpaces || text[cut] == ' ')
        return cut;
    size_t first = GdiCharNext(text, line, 0);
    for (size_t i = cut; i-- > first;) {
        if (text[i] == ' ')
            return i + 1;
    }
    return cut;
}

size_t GdiTextNextLine(const char* text, size_t bytes, size_t pos) {
    if (!text)
        return 0;
    while (pos < bytes && text[pos] == ' ')
        ++pos;
    if (pos < bytes && text[pos] == '\n')
        ++pos;
    return pos;
}
