#include "contentfont.h"

#include <algorithm>

#include "engine/gr/fnt/fntrle.h"
#include "engine/gr/grfontdata.h"
#include "fontgenwrite.h"

namespace {

// Glyph records can say at most 128 columns and rows.
constexpr uint32_t MAX_GLYPH_SIDE = 128;
// The full-width forms repeat printable ASCII one for one from here.
constexpr uint32_t FULL_WIDTH_FIRST = 0xFF01;
constexpr uint32_t FULL_WIDTH_LAST = 0xFF5E;

struct Glyph {
    uint32_t top = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    std::vector<uint8_t> coverage{0};
    std::vector<uint8_t> record; // the coded form, for the built-in glyphs
};

// The built-in records, decoded once, in character order, each with its own bytes.
const std::vector<Glyph>& BuiltInGlyphs() {
    static const std::vector<Glyph> s_glyphs = [] {
        std::vector<Glyph> glyphs;
        uint32_t offset = 0;
        for (uint32_t c = GR_FONT_DEFAULT_FIRST; c <= GR_FONT_DEFAULT_LAST; ++c) {
            const uint8_t* record = GR_FONT_DEFAULT_DATA + offset;
            CFontRle rle;
            rle.Start(record, GR_FONT_DEFAULT_BYTES - offset);
            Glyph glyph;
            glyph.top = rle.m_top;
            glyph.width = rle.m_width;
            glyph.height = rle.m_height;
            glyph.coverage.resize(size_t(rle.m_width) * rle.m_height);
            for (uint8_t& value : glyph.coverage)
                value = uint8_t(rle.Next());
            glyph.record.assign(record, record + rle.End());
            offset += rle.End();
            glyphs.push_back(glyph);
        }
        return glyphs;
    }();
    return s_glyphs;
}

// The share of source cell [index, index + 1) that target cell [target / scale, (target + 1) /
// scale) covers, as a fraction of the target cell.
double Overlap(uint32_t index, uint32_t target, double scale) {
    const double lo = std::max(double(index), target / scale);
    const double hi = std::min(double(index) + 1, (target + 1) / scale);
    return hi > lo ? (hi - lo) * scale : 0;
}

// Box-filtered to the cell height, so that a font's glyphs fill its cell as the built-in
// ones fill theirs; coverage is then rounded to the values a record can say.
Glyph Scaled(const Glyph& source, double scale) {
    Glyph glyph;
    const double top = source.top * scale;
    glyph.top = uint32_t(top);
    const double bottom = (source.top + source.height) * scale;
    glyph.height = std::clamp(uint32_t(bottom + 0.999) - glyph.top, 1u, MAX_GLYPH_SIDE);
    glyph.width = std::clamp(uint32_t(source.width * scale + 0.999), 1u, MAX_GLYPH_SIDE);
    glyph.coverage.assign(size_t(glyph.width) * glyph.height, 0);
    for (uint32_t y = 0; y < glyph.height; ++y) {
        for (uint32_t x = 0; x < glyph.width; ++x) {
            double sum = 0;
            for (uint32_t sy = 0; sy < source.height; ++sy) {
                const double wy = Overlap(source.top + sy, glyph.top + y, scale);
                for (uint32_t sx = 0; wy > 0 && sx < source.width; ++sx)
                    sum += wy * Overlap(sx, x, scale) * source.coverage[sy * source.width + sx];
            }
            const uint32_t value = std::min(255u, uint32_t(sum + 0.5));
            glyph.coverage[y * glyph.width + x] = FontGenQuantise(uint8_t(value));
        }
    }
    return glyph;
}

// The printable ASCII character a character is drawn as, or 0 when it has none.
uint32_t AsciiCounterpart(uint32_t c) {
    if (c >= GR_FONT_DEFAULT_FIRST && c <= GR_FONT_DEFAULT_LAST)
        return c;
    if (c >= FULL_WIDTH_FIRST && c <= FULL_WIDTH_LAST)
        return c - FULL_WIDTH_FIRST + GR_FONT_DEFAULT_FIRST;
    return 0;
}

} // namespace

std::vector<uint8_t> ContentFontRange(uint32_t first, uint32_t last, uint32_t cellHeight) {
    std::vector<uint8_t> bytes;
    if (!cellHeight)
        return bytes;
    // Records run from the first character on without gaps: the file ends after the last
    // character that has a glyph, and those before it without one get an empty record.
    uint32_t end = first;
    for (uint32_t c = first; c <= last; ++c) {
        if (AsciiCounterpart(c))
            end = c + 1;
    }
    const double scale = double(cellHeight) / GR_FONT_DEFAULT_CELL_HEIGHT;
    const std::vector<Glyph>& glyphs = BuiltInGlyphs();
    for (uint32_t c = first; c < end; ++c) {
        const uint32_t ascii = AsciiCounterpart(c);
        if (!ascii) {
            const Glyph blank;
            FontGenWriteShortest(&bytes, 0, 1, 1, blank.coverage.data());
            continue;
        }
        const Glyph& source = glyphs[ascii - GR_FONT_DEFAULT_FIRST];
        if (cellHeight == GR_FONT_DEFAULT_CELL_HEIGHT) {
            bytes.insert(bytes.end(), source.record.begin(), source.record.end());
            continue;
        }
        const Glyph glyph = Scaled(source, scale);
        FontGenWriteShortest(&bytes, glyph.top, glyph.width, glyph.height, glyph.coverage.data());
    }
    return bytes;
}
