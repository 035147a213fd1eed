// Fonts: a cell size, a style (coverage levels, letter spacing, space width) and character
// ranges whose glyphs are run-length coded coverage records, read from font range files on
// first use (or built into the program) and unloaded after five minutes unused. Measuring
// walks a kerning pen over four-zone ink profiles of the letters. The rule a reader must
// know: range files are outside data; a damaged file loads the glyphs it holds whole and
// logs the rest, and a file that cannot be opened is never tried again.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"

using HGrFont = HandleRec*; // kind "HGrFont", key 'grfo'

// Text flags, the same word for measuring and drawing.
constexpr uint32_t FONT_TEXT_BOLD = 0x1;
constexpr uint32_t FONT_TEXT_MNEMONIC = 0x2; // "_" marks the next character; "__" is one "_"
constexpr uint32_t FONT_TEXT_INVERT = 0x4;
constexpr uint32_t FONT_TEXT_GLOW = 0x8;
constexpr uint32_t FONT_TEXT_SHADOW = 0x10;
constexpr uint32_t FONT_TEXT_SHADOW2 = 0x20;
constexpr uint32_t FONT_TEXT_SOFT = 0x40;
constexpr uint32_t FONT_TEXT_STRIKE = 0x80;
constexpr uint32_t FONT_TEXT_UNDERLINE = 0x100;

// Style flags: which metrics come from the glyphs.
constexpr uint32_t FONT_STYLE_L0_ZERO = 0x1;
constexpr uint32_t FONT_STYLE_L1_HISTOGRAM = 0x2;
constexpr uint32_t FONT_STYLE_L2_HISTOGRAM = 0x4;
constexpr uint32_t FONT_STYLE_L3_HISTOGRAM = 0x8;
constexpr uint32_t FONT_STYLE_SPACING = 0x10;
constexpr uint32_t FONT_STYLE_SPACE_WIDTH = 0x20;
constexpr uint32_t FONT_STYLE_AUTOMATIC = 0xFFFFFFFF;
constexpr uint32_t FONT_STYLE_FIXED = 0x30;

constexpr uint32_t FONT_RANGE_LOADED = 0;
constexpr uint32_t FONT_RANGE_FAILED = 1;
constexpr uint32_t FONT_RANGE_FILE = 2;
constexpr uint32_t FONT_RANGE_MEMORY = 3;
constexpr uint32_t FONT_RANGE_UNLOADED = 4;

constexpr uint32_t FONT_RANGE_IDLE_MS = 300000; // a loaded range unused this long is unloaded
constexpr uint32_t FONT_ZONES = 4;              // kerning zones, one per quarter of the cell

// Leftmost ink column and ink width of each zone; for characters that are not letters
// (valid 0) the whole glyph width in every zone.
struct FontGlyphProfile {
    uint32_t left[FONT_ZONES];
    uint32_t width[FONT_ZONES];
    uint32_t valid;
};

struct FontGlyph {
    uint32_t offset; // of its record in the range's glyph data
    FontGlyphProfile profile;
    uint32_t range;
    uint16_t ch;   // 0: a free slot
    uint32_t next; // next record of the slot's chain; 0 = none
};

struct FontRange {
    uint32_t state;
    std::u16string fileName;
    uint32_t first;
    uint32_t lastUse;
    uint32_t end;                  // exclusive
    const uint8_t* data = nullptr; // the copy below, or the built-in records
    uint32_t bytes = 0;
    TArray<uint8_t> fileData;
    TArray<FontGlyph> glyphs; // home slots 0..mask, then the chained ones
    uint32_t mask;
};

// The kerning pen: x and the right ink edge of each zone.
class FontPen {
public:
    void Start(uint32_t x);
    uint32_t Place(const FontGlyphProfile& profile, uint32_t spacing, uint32_t kern);
    uint32_t Advance(const FontGlyphProfile& profile, uint32_t spacing); // the right edge
    uint32_t Space(uint32_t width); // the edge before the space

    uint32_t m_x = 0;
    uint32_t m_edge[FONT_ZONES] = {};
};

class CIGrFont : public CHandleObject {
public:
    CIGrFont(uint32_t automaticLevels, Coord2u cell);
    ~CIGrFont() override;

    const FontGlyph* FindGlyph(uint32_t ch); // null for the space and characters without one
    void LoadRange(FontRange* range);
    void UpdateMetrics(); // when dirty
    // Pixel width of text up to end (or a 0) within maxWidth; consumed receives the count.
    uint32_t Measure(const char16_t* text, uint32_t count, uint32_t maxWidth, uint32_t flags,
                     uint32_t* consumed);
    const uint8_t* GlyphRecord(const FontGlyph* glyph) const; // start of its coverage record
    uint32_t GlyphBytes(const FontGlyph* glyph) const;        // data from there to the end

    TLink<CIGrFont> m_link;
    bool m_dirty = true;
    uint32_t m_serial;
    int32_t m_current = -1; // range indices of the lookup cache
    int32_t m_previous = -1;
    uint32_t m_cellWidth;
    uint32_t m_cellHeight;
    uint32_t m_style;
    uint8_t m_levels[4] = {0x00, 0xFF, 0xFF, 0xFF};
    uint32_t m_letterSpacing = 0;
    uint32_t m_spaceWidth = 0;
    uint32_t m_profileThreshold = 0;
    TArray<FontRange*> m_ranges;

    void ParseRange(FontRange* range, uint32_t rangeIndex); // enters every whole record

private:
    void ComputeProfile(FontGlyph* glyph);
};

// clang-format off
HGrFont GrFontCreate(uint32_t automaticLevels, Coord2u cell); // no ranges yet
HGrFont GrFontCreateDefault();    // 18x21 cell, the built-in glyphs of characters 33-126
// Characters first..last from a range file, read on first use.
void GrFontAddRange(HGrFont font, uint32_t first, uint32_t last, const char16_t* fileName);
Coord2u* GrFontGetSize(Coord2u* size, HGrFont font); // the cell
// Characters of text (up to count or a 0) that fit in maxWidth at the height, and their width.
void GrFontMeasureText(HGrFont font, const char16_t* text, uint32_t count, float maxWidth,
                       float height, uint32_t flags, uint32_t* chars, float* width);
// Changes whenever any font's glyphs or metrics may have: a remembered measure older than it
// may be stale.
uint32_t GrFontMetricsEpoch();
// The text drawn at height with its lower-left corner at pos, clipped to clip {x0, y0, x1, y1}:
// a model of textured quads, one submodel per glyph page, on layer 6.
HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, uint32_t count, float height, const float pos[3],
                          const float clip[4], uint32_t color, uint32_t flags);
// The names the game's other parts use for the font operations above.
inline void GrFontAddFile(HGrFont font, uint32_t first, uint32_t last, const char16_t* fileName) { GrFontAddRange(font, first, last, fileName); }
inline void GrFontLoadRange(HGrFont font, uint32_t first, uint32_t last, const char16_t* fileName) { GrFontAddRange(font, first, last, fileName); }
inline Coord2u* GrFontGetDims(Coord2u* size, HGrFont font) { return GrFontGetSize(size, font); }
inline void GrFontFitText(HGrFont font, const char16_t* text, uint32_t count, float maxWidth, float height, uint32_t flags, uint32_t* chars, float* width) { GrFontMeasureText(font, text, count, maxWidth, height, flags, chars, width); }
inline HGrModel GrFontCreateTextModel(HGrFont font, const char16_t* text, uint32_t count, float height, const float pos[3], const float clip[4], uint32_t color, uint32_t flags) { return GrFontBuildModel(font, text, count, height, pos, clip, color, flags); }
inline HGrModel GrFontBuildText(HGrFont font, const char16_t* text, uint32_t count, float height, const float pos[3], const float clip[4], uint32_t color, uint32_t flags) { return GrFontBuildModel(font, text, count, height, pos, clip, color, flags); }
CIGrFont* IGrFontFromHandle(HGrFont font); // null for a null handle
void IGrFontEndFrame();                    // the font time stamp
void IGrFontEndFrameAt(uint32_t nowMs);    // the same at a given time
void IGrFontExpireRanges();                // unloads ranges idle for FONT_RANGE_IDLE_MS
inline void GrFontTrimCache() { IGrFontExpireRanges(); } // the game's name, on leaving a world
// clang-format on
