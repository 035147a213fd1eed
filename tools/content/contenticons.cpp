/*
 * Computes generated pictures one texel at a time: capitals on coloured tiles, scaled words and
 * coin discs. The letter sheets divide a texel's position by the cell size to find the image, take
 * its colour and letter from the image's index, and hand the position within the cell to
 * GlyphCell, which draws through ContentGlyphIconPixel. No state is kept between calls, so texels
 * may be asked for in any order. Positions outside a picture, and cells without an image, give 0,
 * which is fully transparent.
 */
#include "contenticons.h"

#include <algorithm>
#include <cstring>

#include "hv/const/constcontent.h"

namespace {

// Capitals five texels by seven, a row of bits each, the left texel high.
struct Letter {
    char letter;
    uint8_t rows[7];
};
// Bit 4 of a row is the leftmost column: A begins with 14, binary 01110, which inks columns 1 to 3
// and leaves 0 and 4 bare.
constexpr Letter LETTERS[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 25, 21, 19, 17, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'?', {14, 17, 1, 2, 4, 0, 4}},
};

// The start menu's icons by the picture index its items name: attributes, inventory, all bags,
// skills, (unused), quest log, world map, guild, friends, log out, score chart, options, map,
// party, observe, leave observing, (unused), help.
constexpr char MENU_LETTERS[CONTENT_MENU_ICONS + 1] = "AIBSDQWGFXCOMPVLRH";

constexpr uint32_t INK = 0xFFFFFFFF;
constexpr uint32_t EDGE = 0xFF101010;

// Null for a character not in the table, such as a space or a lower-case letter; the callers then
// draw plain ground.
const Letter* Find(char letter) {
    for (const Letter& l : LETTERS)
        if (l.letter == letter)
            return &l;
    return nullptr;
}

// A colour of its own for each of n icons: hues around the wheel, dark enough under white ink.
uint32_t HueColor(uint32_t index, uint32_t count, uint32_t value) {
    // The index must be below a nonzero count, which keeps hue under 1536. Index 1 of 18 gives hue
    // 85, so sextant 0 and f 85; with value 168, low is 50 and up is 89, and the colour is
    // 0xFFA85932.
    const uint32_t hue = index * 1536 / count; // six sextants of 256
    const uint32_t f = hue % 256, low = value * 3 / 10, up = low + (value - low) * f / 255,
                   down = value - (value - low) * f / 255;
    uint32_t r = 0, g = 0, b = 0;
    // One channel stays at value, one at low, and the third climbs or falls between them, so
    // adjoining sextants meet without a jump.
    switch (hue / 256) {
    case 0:
        r = value, g = up, b = low;
        break;
    case 1:
        r = down, g = value, b = low;
        break;
    case 2:
        r = low, g = value, b = up;
        break;
    case 3:
        r = low, g = down, b = value;
        break;
    case 4:
        r = up, g = low, b = value;
        break;
    default:
        r = value, g = low, b = down;
        break;
    }
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Moves each channel a third of the way to 255, so none can overflow into its neighbour: 168
// becomes 197 and 50 becomes 118. Alpha is kept.
uint32_t Lighter(uint32_t argb) {
    uint32_t out = argb & 0xFF000000u;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (argb >> shift) & 0xFF;
        out |= (c + (255 - c) / 3) << shift;
    }
    return out;
}

} // namespace

uint32_t ContentGlyphIconPixel(char letter, uint32_t color, uint32_t side, uint32_t x, uint32_t y) {
    if (x >= side || y >= side)
        return 0;
    // The frame is decided before the letter, so a letter can't cover it.
    if (x == 0 || y == 0 || x + 1 == side || y + 1 == side)
        return EDGE;
    // The letter as large as fits in whole texels, centred.
    const uint32_t scale = std::max(1u, (side - 4) / 8);
    // Side 24 gives scale 2, left 7 and top 5; side 32 gives scale 3, left 8 and top 5.
    const uint32_t left = (side - 5 * scale) / 2, top = (side - 7 * scale) / 2;
    const Letter* glyph = Find(letter);
    // These bounds keep the subtractions below from wrapping and hold column to 0-4 and row to
    // 0-6.
    if (glyph && x >= left && y >= top && x < left + 5 * scale && y < top + 7 * scale) {
        const uint32_t column = (x - left) / scale, row = (y - top) / scale;
        if ((glyph->rows[row] >> (4 - column)) & 1)
            return INK;
    }
    return color;
}

uint32_t ContentWordPixel(const char* word, uint32_t color, uint32_t width, uint32_t height,
                          uint32_t x, uint32_t y) {
    if (x >= width || y >= height)
        return 0;
    // Each capital five texels wide with one between, scaled to half the height at most.
    const uint32_t letters = uint32_t(std::strlen(word));
    // Without this, the span of an empty word would wrap around to a huge number.
    if (!letters)
        return color;
    const uint32_t span = letters * 6 - 1;
    // CREATE spans 35 texels unscaled; on 128 by 128 the width allows 102 / 35 = 2 and the height
    // 64 / 7 = 9, so the scale is 2.
    const uint32_t scale = std::max(1u, std::min((width * 8 / 10) / span, (height / 2) / 7));
    // Scale 1 may still be too wide for a small picture; the word then starts at 0 and is cut off
    // at the right instead of the margin wrapping.
    const uint32_t left = width > span * scale ? (width - span * scale) / 2 : 0;
    const uint32_t top = height > 7 * scale ? (height - 7 * scale) / 2 : 0;
    if (x < left || y < top || x >= left + span * scale || y >= top + 7 * scale)
        return color;
    const uint32_t column = (x - left) / scale, row = (y - top) / scale;
    // Columns run in sixes, five for the letter and one for the gap: column 8 is column 2 of the
    // second letter, column 11 the gap after it.
    const Letter* glyph = column % 6 < 5 ? Find(word[column / 6]) : nullptr;
    return glyph && ((glyph->rows[row] >> (4 - column % 6)) & 1) ? INK : color;
}

char ContentSkillIconLetter(uint32_t fileId) {
    if (fileId == CONST_SKILL1_ICON_FILE_ID)
        return 'A';
    // Starts at B, since A belongs to the icon tested above, and comes round to A again at k = 25.
    for (unsigned k = 0; k < CONST_SKILL_ICON_FILES; ++k)
        if (fileId == ConstSkillIconFileId(k))
            return char('A' + (k + 1) % 26);
    // The alternative icons count back from Z, so that low numbers of the two sets get different
    // letters.
    for (unsigned k = 0; k < CONST_SKILL_ALT_ICON_FILES; ++k)
        if (fileId == ConstSkillAltIconFileId(k))
            return char('Z' - k % 26);
    return 0;
}

namespace {

// A letter cell; a pushed one's letter sits a texel lower and to the right, pressed in.
uint32_t GlyphCell(char letter, uint32_t color, uint32_t cell, uint32_t cx, uint32_t cy,
                   bool pushed) {
    // The outer frame and the first row and column inside it are left unshifted; shifting them
    // would pull the frame's dark texels into the tile.
    if (pushed && cx > 1 && cy > 1 && cx + 1 < cell && cy + 1 < cell) {
        const uint32_t texel = ContentGlyphIconPixel(letter, color, cell, cx - 1, cy - 1);
        return texel == EDGE ? color : texel;
    }
    return ContentGlyphIconPixel(letter, color, cell, cx, cy);
}

} // namespace

char ContentMenuIconLetter(uint32_t icon) {
    return icon < CONTENT_MENU_ICONS ? MENU_LETTERS[icon] : 0;
}

uint32_t ContentMenuIconPixel(uint32_t x, uint32_t y) {
    constexpr uint32_t cell = CONTENT_MENU_ICON_CELL, across = 256 / CONTENT_MENU_ICON_CELL;
    // Ten cells of 24 fill 240 of the 256 texels; the strip left over would otherwise count as the
    // first image of the next row.
    if (x / cell >= across)
        return 0;
    // Texel (30, 50) is in column 1, row 2, so image 21: icon 5, variant 1, a lit Q.
    const uint32_t image = (y / cell) * across + x / cell;
    const uint32_t icon = image / CONTENT_MENU_ICON_VARIANTS;
    const uint32_t variant = image % CONTENT_MENU_ICON_VARIANTS;
    if (icon >= CONTENT_MENU_ICONS)
        return 0;
    const bool lit = variant == 1 || variant == 3, pushed = variant >= 2;
    uint32_t color = HueColor(icon, CONTENT_MENU_ICONS, pushed ? 0x80 : 0xA8);
    if (lit)
        color = Lighter(color);
    return GlyphCell(ContentMenuIconLetter(icon), color, cell, x % cell, y % cell, pushed);
}

uint32_t ContentBagButtonPixel(uint32_t x, uint32_t y) {
    constexpr uint32_t cell = CONTENT_BAG_BUTTON_CELL, across = 256 / CONTENT_BAG_BUTTON_CELL;
    const uint32_t image = (y / cell) * across + x / cell;
    if (x / cell >= across || image >= CONTENT_BAG_BUTTON_IMAGES)
        return 0;
    // Texel (100, 70) is in column 3, row 2, so image 19: picture 4, state 3, the pushed E.
    const uint32_t picture = image / 4, state = image % 4;
    constexpr uint32_t pictures = CONTENT_BAG_BUTTON_IMAGES / 4;
    const uint32_t color = state == 1   ? CONTENT_BAG_BUTTON_DISABLED
                           : state == 0 ? HueColor(picture, pictures, 0x70)
                                        : HueColor(picture, pictures, 0xC0);
    const char letter = picture + 1 == pictures ? 'E' : 'B';
    return GlyphCell(letter, color, cell, x % cell, y % cell, state == 3);
}

uint32_t ContentCoinPixel(uint32_t x, uint32_t y) {
    constexpr uint32_t cell = CONTENT_COIN_CELL;
    if (x / cell >= 2 || y >= cell)
        return 0;
    // Measured from the texel's centre, hence the half, so that the disc comes out symmetrical.
    const float dx = float(x % cell) + 0.5f - float(cell) / 2,
                dy = float(y) + 0.5f - float(cell) / 2;
    // For a cell of 32 the outer radius is 14 and the inner 12; squares are compared, which saves
    // a square root.
    const float r2 = dx * dx + dy * dy, outer = float(cell) * 7 / 16, inner = outer - 2;
    if (r2 > outer * outer)
        return 0;
    const uint32_t color = CONTENT_COIN_COLORS[x / cell];
    // The rim at two thirds of the face's brightness.
    const uint32_t rim = 0xFF000000u | (((color >> 16) & 0xFF) * 2 / 3) << 16 |
                         (((color >> 8) & 0xFF) * 2 / 3) << 8 | (color & 0xFF) * 2 / 3;
    return r2 > inner * inner ? rim : color;
}
