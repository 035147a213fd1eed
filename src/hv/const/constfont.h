// Font and text-style tables: the 120 fonts the interface registers with the frame system
// at start (font set, scale level, index, glyph files) and the 15 text styles. Every
// accessor takes a row number the program itself chose; a number past the table is a
// programming error.
#pragma once

#include <cstdint>

#include "hv/const/constcontent.h"

constexpr unsigned CONST_TEXT_STYLES = 15;

struct ConstFontRow {
    uint32_t fontSet;
    uint32_t level; // scale level
    uint32_t index; // font index the text styles name
    uint32_t flags;
    uint32_t extentX;
    uint32_t extentY;
    const char16_t* files[CONST_FONT_FILES]; // archive paths; null where the font has none
};

struct ConstTextStyleRow {
    uint32_t index; // the style's own number
    uint32_t font;
    uint32_t flags;
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    const char16_t* name; // empty for unnamed styles, never null
};

// clang-format off
const ConstFontRow*      ConstFontGet(unsigned index);       // index < 120
const uint32_t         (*ConstFontGetRanges())[2];           // one {first, last} pair per file slot
const ConstTextStyleRow* ConstTextStyleGet(unsigned index);  // index < 15
const ConstTextStyleRow* ConstTxtStyleGet(unsigned index);   // the same
// clang-format on
