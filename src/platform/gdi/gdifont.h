// The plain windows' one typeface: a small bitmap font drawn from a table in code, scaled to
// any pixel height. Glyphs sit on a grid 5 cells wide and 11 cells high (one cell above the
// capitals, seven for the capitals, two for descenders, one below); a font of height h maps
// grid line u to pixel u * h / 11. Printable ASCII has its own glyphs; every other character
// (control characters, anything beyond ASCII, broken UTF-8) is drawn as a box.
//
// Text is UTF-8; lengths and positions are in bytes and always fall on character boundaries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/gdibitmap.h"

constexpr int32_t GDI_FONT_GRID = 11;        // grid lines from the top to the bottom of a line
constexpr int32_t GDI_FONT_MAX_HEIGHT = 256; // tallest font made

// Font flags.
constexpr uint32_t GDI_FONT_BOLD = 1;
constexpr uint32_t GDI_FONT_UNDERLINE = 2;
constexpr uint32_t GDI_FONT_FIXED = 4; // every character as wide as the widest

// Text alignment: where the reference point of GdiTextOut lies on the text.
constexpr uint32_t GDI_TA_LEFT = 0;
constexpr uint32_t GDI_TA_RIGHT = 2;
constexpr uint32_t GDI_TA_CENTER = 6;
constexpr uint32_t GDI_TA_TOP = 0;
constexpr uint32_t GDI_TA_BOTTOM = 8;
constexpr uint32_t GDI_TA_BASELINE = 24;

struct GdiFont;

// clang-format off

GdiFont* GdiFontCreate(int32_t height, uint32_t flags); // height 1-256 pixels; null otherwise
void     GdiFontFree(GdiFont* font);                    // null is fine
int32_t  GdiFontHeight(const GdiFont* font);            // pixels from line top to line bottom
int32_t  GdiFontAscent(const GdiFont* font);            // line top to baseline

// Characters
size_t   GdiCharNext(const char* text, size_t bytes, size_t pos); // start of the next character
bool     GdiCharHasGlyph(uint32_t codePoint);                     // false: drawn as the box

// Measuring
int32_t  GdiTextWidth(const GdiFont* font, const char* text, size_t bytes); // pixels
// Bytes of the whole characters from the start whose advances fit into maxWidth.
size_t   GdiTextFit(const GdiFont* font, const char* text, size_t bytes, int32_t maxWidth);

// Drawing: the text's reference point at x, y as align says, clipped to the bitmap's clip
// and to the clip rectangle when one is given.
void     GdiTextOut(GdiBitmap* bitmap, const GdiFont* font, int32_t x, int32_t y, uint32_t align,
                    GdiColor color, const OsRect* clip, const char* text, size_t bytes);

// Line breaking. The line is the text up to its first '\n'. When it is wider than width it
// is cut after the characters that fit, but never before the first character, so every
// line advances; with atSpaces the cut moves back to just after the last space before it
// that lies past the first character (a space right at the cut already ends a word).
// Returns the bytes of the line's drawn part.
size_t   GdiTextBreak(const GdiFont* font, const char* text, size_t bytes, int32_t width,
                      bool atSpaces);
// Where the next line starts after a drawn part ending at pos: past spaces, then past one '\n'.
size_t   GdiTextNextLine(const char* text, size_t bytes, size_t pos);
// clang-format on
