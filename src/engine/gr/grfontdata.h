// Glyph records of the built-in font, characters 33-126 for an 18x21 cell.
#pragma once

#include <cstdint>

constexpr uint32_t GR_FONT_DEFAULT_FIRST = 33;
constexpr uint32_t GR_FONT_DEFAULT_LAST = 126;
constexpr uint32_t GR_FONT_DEFAULT_CELL_WIDTH = 18;
constexpr uint32_t GR_FONT_DEFAULT_CELL_HEIGHT = 21;

extern const uint32_t GR_FONT_DEFAULT_BYTES;
extern const uint8_t GR_FONT_DEFAULT_DATA[];
