// Font range files for the demo archive, made from the graphics core's built-in glyphs: every
// character with a printable ASCII counterpart (ASCII itself and the full-width forms) gets
// that glyph, scaled to the font's cell height; a range without any is an empty file, so its
// characters advance like spaces without a failed load.
#pragma once

#include <cstdint>
#include <vector>

// The glyph records of characters first..last for a cell cellHeight pixels high.
std::vector<uint8_t> ContentFontRange(uint32_t first, uint32_t last, uint32_t cellHeight);
