// Glyph pages: a measured line of text cut into bands (strips at most 256 font pixels wide
// and 256 rows high) rendered in software into 8-bit coverage, converted into "ARGB 4444"
// through a colour ramp and an effect, stacked into 256-row pages and placed in shared
// 256x256 texture sheets; each band becomes one textured quad. Ramps are cached by colour and
// levels and freed after RAMP_IDLE_FRAMES ends of frame unused; sheets live while any font
// does, and a page's rectangle returns to its sheet when its reference dies.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtexture.h"

constexpr uint32_t FONT_MAX_CY = 256;
constexpr uint32_t FONT_SHEET_SIZE = 256;
constexpr uint32_t FONT_PAGE_FORMAT = GR_FORMAT_ARGB4444;
constexpr uint32_t FONT_RAMP_IDLE_FRAMES = 6001;

// The bands of one drawing call. Font pixels run right and down from the text's top-left.
struct FontBand {
    uint32_t bufferWidth = 4; // powers of two, 4-256
    uint32_t bufferHeight = 4;
    uint32_t window[4] = {}; // visible x0, y0, x1, y1; all 0 when nothing is visible
};

// Band k: font-pixel columns rect[0]..rect[2] - 1 (rect[0] may be -1), rows rect[1]..rect[3].
struct FontBandRect {
    int32_t rect[4];
    uint32_t width;   // its buffer's width
    int32_t nextClip; // the next band's left clip
};

// A page of a built text: its sheet rectangle and a geometry set of one quad per band
// (position and one texture-coordinate set), both counted.
struct FontTextPage {
    CIGrTexture* texture;
    CIGrGeoset* geoset;
    Coord2u dims;     // the page image
    uint32_t rect[4]; // in the sheet
};

// clang-format off
// Window and buffer of a text of measured size (width, cellHeight) drawn at height h with
// its lower-left corner at pos inside clip {x0, y0, x1, y1} (output units, y up).
void FontBandSetup(FontBand* band, float h, const float pos[2], const float clip[4], uint32_t width,
                   uint32_t cellHeight);
bool FontGetBand(const FontBand& band, uint32_t k, FontBandRect* out); // false past the last
uint32_t FontBandCount(const FontBand& band);                            // bands of the window
void FontPageLayout(const FontBand& band, uint32_t page, Coord2u* dims); // size of page image
uint32_t FontPageCount(const FontBand& band);
// Renders text into pages; false (nothing made) when the font or text is missing. The caller
// owns the references in pages.
bool IGrFontBuildText(HGrFont font, const char16_t* text, uint32_t count, float height, const float pos[3],
                      const float clip[4], uint32_t color, uint32_t flags, TArray<FontTextPage>* pages);
void IGrFontReleasePages(TArray<FontTextPage>* pages);
const uint32_t* IGrFontGetRamp(uint32_t bytesPerPixel, uint32_t color, uint16_t levels01, uint16_t levels23);
void IGrFontPurgeRamps(uint32_t all); // ages the cache, or empties it
uint32_t IGrFontGetRampCount();
CIGrTexture* IGrFontPlacePage(Coord2u rectSize, uint8_t* const* bits, uint32_t format, Coord2u dims,
                              uint32_t levels, uint32_t rect[4]); // counted; on the first sheet with room
uint32_t IGrFontGetSheetCount();
void IGrFontPagesAddFont();    // the manager lives while any font does
void IGrFontPagesRemoveFont(); // the last font takes every sheet with it
// clang-format on
