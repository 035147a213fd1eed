/*
 * Draws a line of text into textures and builds the quads that show them. The text is measured,
 * its visible part becomes a window in cell pixels, and the window is split into side-by-side
 * bands, rendered as coverage, coloured through a ramp and stacked on page images. Pages are then
 * placed on texture sheets and given vertices and indices. Bands must be rendered in ascending
 * order, since each leaves the next its starting character and x. Sheets and ramps are shared by
 * the fonts: sheets last until the last font is removed, ramps until they are purged.
 */
#include "engine/gr/grfontpage.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/fnt/fntconv.h"
#include "engine/gr/fnt/fntrle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtexsheet.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SHEET_FLAGS = GR_TEXTURE_NO_MIPS;
constexpr uint32_t SHEET_CHUNK = 64;
// Must agree with the pixel size of FONT_PAGE_FORMAT, because FontConvert writes the page images
// with it.
constexpr uint32_t PAGE_BYTES_PER_PIXEL = 2;
// Half a texel on a sheet 256 texels wide; it moves quad corners from texel edges to texel
// centres.
constexpr float TEXEL_HALF = 1.0f / 512.0f;

// A cached colour table with the inputs it was built from. Ramps are allocated one by one, so a
// table handed out keeps its address when the array of ramps grows.
struct FontColorRamp {
    uint32_t bytesPerPixel;
    uint32_t color;
    uint16_t levels01, levels23;
    uint32_t idle;
    // Sum of the input bytes, a quick first test; different inputs can share it, so a match still
    // needs the full comparison.
    uint32_t key;
    uint32_t table[FONT_RAMP_ENTRIES];
};

// State shared by the fonts of the program; fontCount decides when the sheets are destroyed.
struct PageModule {
    uint32_t fontCount = 0;
    TArray<CIGrTextureSheet*> sheets;
    TArray<FontColorRamp*> ramps;
};

PageModule& ThePageModule() {
    static PageModule s_module;
    return s_module;
}

// Smallest power of two not below n, with 1 for 0. n must not exceed 0x80000000, or p would shift
// out to 0 and the loop would not end.
uint32_t Pow2(uint32_t n) {
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Rounds up: 4 gives 2 and 5 gives 3.
uint32_t Log2(uint32_t n) {
    uint32_t l = 0;
    while ((1u << l) < n)
        ++l;
    return l;
}

// Byte order does not count: 0x01020304 and 0x04030201 both give 10.
uint32_t ByteSum(uint32_t v) {
    return (v & 0xFF) + (v >> 8 & 0xFF) + (v >> 16 & 0xFF) + (v >> 24);
}

// Window edges from outside positions: clamped into the text before rounding.
uint32_t FloorWithin(float v, uint32_t limit) {
    // Written as a negated test so that NaN gives 0 as well; the limit test below then keeps huge
    // values away from the integer conversion.
    if (!(v > 0))
        return 0;
    return v >= float(limit) ? limit : MathFloorToUnsigned(v);
}

uint32_t CeilWithin(float v, uint32_t limit) {
    if (!(v > 0))
        return 0;
    return v >= float(limit) ? limit : MathCeilToUnsigned(v);
}

// Glyph cell rows top..bottom and columns left..right of a glyph drawn into dest, where dest
// is the buffer position of column left and row top.
void DrawGlyph(const CIGrFont* font, const FontGlyph* glyph, uint8_t* dest, uint32_t pitch,
               const int32_t clip[4]) {
    CFontRle rle;
    if (!rle.Start(font->GlyphRecord(glyph), font->GlyphBytes(glyph)))
        return;
    // The record holds just the ink box: g rows of w pixels, the first at cell row t. The clip is
    // in whole-cell rows, so the two are intersected here.
    const int32_t t = int32_t(rle.m_top), w = int32_t(rle.m_width), g = int32_t(rle.m_height);
    const int32_t left = clip[0];
    const int32_t right = std::max(left, std::min(clip[2], w));
    const int32_t first = std::max(t, clip[1]);
    const int32_t last = std::max(first, std::min(clip[3], t + g));
    if (first == last || left == right)
        return;
    // Pixels come in one stream, row by row, so reaching the first visible one means skipping the
    // rows above and the columns to its left.
    rle.Skip(uint32_t((first - t) * w + left));
    uint8_t* row = dest + size_t(first - clip[1]) * pitch;
    for (int32_t y = first; y < last; ++y, row += pitch) {
        // The larger coverage wins, so where kerned glyphs overlap, the empty pixels of one do not
        // erase the ink of the other.
        for (int32_t x = left; x < right; ++x)
            row[x - left] = std::max<uint8_t>(row[x - left], uint8_t(rle.Next()));
        // Passes the hidden right end of this row and the hidden left start of the next. After the
        // last row nothing more is decoded.
        if (y + 1 < last)
            rle.Skip(uint32_t(w - (right - left)));
    }
}

// One drawing call's walk over the text, band after band.
struct BandWalk {
    CIGrFont* font;
    const char16_t* text;
    uint32_t count;
    uint32_t flags;
    FontBand band;
    std::vector<uint8_t> buffer;
    // Text index and pen x from which the next band starts, so a long text is not walked from its
    // beginning for every band.
    uint32_t savedPos = 0;
    uint32_t savedX = 0;
    // Rows touched by the bands so far; the starting values mean that none has been rendered.
    int32_t minTop = INT32_MAX;
    int32_t maxBottom = 0;
};

// Renders band k into the walk's buffer; false when there is no band k.
bool RenderBand(BandWalk* walk, uint32_t k, FontBandRect* rect) {
    if (!FontGetBand(walk->band, k, rect))
        return false;
    CIGrFont* font = walk->font;
    const uint32_t bold = walk->flags & FONT_TEXT_BOLD ? 1 : 0;
    const uint32_t spacing = font->m_letterSpacing + bold;
    const uint32_t pitch = rect->width;
    std::fill(walk->buffer.begin(), walk->buffer.end(), 0);
    const int32_t bandLeft = rect->rect[0], bandTop = rect->rect[1], bandRight = rect->rect[2];
    const int32_t bottom = std::min(rect->rect[3], int32_t(font->m_cellHeight));
    const int32_t rows = int32_t(walk->band.bufferHeight);
    FontPen pen;
    pen.Start(walk->savedX);
    // As after a space: the first letter gets no spacing, because the saved x is the position
    // Place returned with the spacing already in it.
    uint32_t kern = 1;
    bool skipped = false, marked = false, underlined = false;
    int32_t underlineColumn = 0, underlineWidth = 0;
    for (uint32_t i = walk->savedPos; i < walk->count && walk->text[i]; ++i) {
        const uint32_t ch = walk->text[i];
        // The first "_" is swallowed and marks what follows. With skipped set, a second "_" falls
        // through and is drawn as a character.
        if ((walk->flags & FONT_TEXT_MNEMONIC) && ch == '_' && !skipped) {
            skipped = true;
            marked = true;
            continue;
        }
        skipped = false;
        const FontGlyph* glyph = font->FindGlyph(ch);
        // The metrics must be up to date before the profile and the space width are used below.
        if (font->m_dirty)
            font->UpdateMetrics();
        int32_t x;
        if (glyph) {
            const FontGlyphProfile& profile = glyph->profile;
            x = int32_t(pen.Place(profile, profile.valid && !kern ? spacing : 0, kern));
            // Tests the whole cell width, since the ink width is unknown until the record is
            // decoded; DrawGlyph does the exact clipping.
            if (int32_t(font->m_cellWidth) - bandLeft + x > 0 && x - bandRight < 0) {
                // Columns of the glyph hidden to the left of the band. A glyph at x 250 in a band
                // starting at 254 loses 4 columns and is drawn from buffer column 0.
                const int32_t clipLeft = x < bandLeft ? bandLeft - x : 0;
                const int32_t clip[4] = {clipLeft, bandTop, bandRight - x, bottom};
                DrawGlyph(font, glyph, walk->buffer.data() + (x - bandLeft + clipLeft), pitch,
                          clip);
                if (marked && !underlined) {
                    underlined = true;
                    underlineColumn = x - bandLeft;
                    CFontRle rle;
                    rle.Start(font->GlyphRecord(glyph), font->GlyphBytes(glyph));
                    underlineWidth = int32_t(rle.m_width);
                }
            }
            // A non-letter gets no letter spacing after it, just the extra bold column.
            pen.Advance(profile, profile.valid ? spacing : bold);
            kern = profile.valid;
        } else {
            x = int32_t(pen.Space(font->m_spaceWidth));
            kern = 1;
        }
        marked = false;
        // nextClip is the left column of the next band. The last character starting at or before
        // it may reach into that band, so the next walk begins with it.
        if (x <= rect->nextClip) {
            walk->savedPos = i;
            walk->savedX = uint32_t(x);
        }
        if (x >= bandRight)
            break;
    }
    // Sets a stretch of one buffer row to full coverage, cut to the buffer; rows outside it and
    // empty stretches are ignored.
    auto line = [&](int32_t row, int32_t from, int32_t bytes) {
        from = std::max(from, 0);
        bytes = std::min(bytes, int32_t(pitch) - from);
        if (row < 0 || row >= rows || bytes <= 0)
            return;
        memset(&walk->buffer[size_t(row) * pitch + from], 255, size_t(bytes));
    };
    // With the underline flag the whole row is drawn below, so the line under a marked character
    // is needed just without it.
    if (underlined && !(walk->flags & FONT_TEXT_UNDERLINE) && bottom > 0)
        line(bottom - 1 - bandTop, underlineColumn,
             std::min(underlineWidth, bandRight - underlineColumn));
    if ((walk->flags & FONT_TEXT_UNDERLINE) && bottom > 0)
        line(bottom - 1 - bandTop, 0, std::min(int32_t(pitch), bandRight));
    if (walk->flags & FONT_TEXT_STRIKE)
        line((bottom - bandTop) / 2, 0, std::min(int32_t(pitch), bandRight));
    walk->minTop = std::min(walk->minTop, bandTop);
    walk->maxBottom = std::max(walk->maxBottom, bottom);
    return true;
}

// Takes the first sheet with room and adds a new one when none has it, so small pages of different
// texts and fonts share textures.
CIGrTexture* PlaceOnSheets(Coord2u rectSize, uint8_t* const* bits, uint32_t format, Coord2u dims,
                           uint32_t levels, uint32_t rect[4]) {
    TArray<CIGrTextureSheet*>& sheets = ThePageModule().sheets;
    for (unsigned i = 0; i < sheets.Count(); ++i)
        if (CIGrTexture* texture =
                IGrTextureSheetAddImage(sheets[i], rectSize, bits, format, dims, levels, rect))
            return texture;
    sheets.SetGrowChunk(SHEET_CHUNK);
    sheets.Add(
        IGrTextureSheetCreate({FONT_SHEET_SIZE, FONT_SHEET_SIZE}, FONT_PAGE_FORMAT, SHEET_FLAGS));
    return IGrTextureSheetAddImage(*sheets.Top(), rectSize, bits, format, dims, levels, rect);
}

} // namespace

// Turns the clip into a window {left, top, right, bottom} of cell pixels. Positions grow upwards
// but rows downwards, so the lower clip edge cuts the last rows. With width 40, cell height 20, h
// 10, position (0, 0) and clip {5, 2, 15, 8}, the text is 20 units wide and the window is {10, 4,
// 30, 16}, in a 32x16 buffer.
void FontBandSetup(FontBand* band, float h, const float pos[2], const float clip[4], uint32_t width,
                   uint32_t cellHeight) {
    *band = FontBand();
    uint32_t* window = band->window;
    if (width && cellHeight) {
        const float W = float(width), H = float(cellHeight);
        const float d = h * W / H;
        // A zero, negative or non-finite size leaves the window at zeros, as does text wholly
        // outside the clip; such a window still counts as one band.
        if (d > 0 && h > 0 && std::isfinite(d)) {
            window[2] = width;
            window[3] = cellHeight;
            const float x = pos[0], y = pos[1];
            if (x < clip[0])
                window[0] = FloorWithin((clip[0] - x) * W / d, width);
            if (x + d > clip[2])
                window[2] = CeilWithin(W * std::max(0.0f, clip[2] - x) / d, width);
            if (y < clip[1])
                window[3] = cellHeight - FloorWithin((clip[1] - y) * H / h, cellHeight);
            if (clip[3] < y + h)
                window[1] = FloorWithin((y + h - clip[3]) * H / h, cellHeight);
            if (window[0] >= window[2] || window[1] >= window[3])
                std::fill(window, window + 4, 0u);
        }
    }
    // Two extra columns hold the margin on each side of the window, which FontGetBand adds. A text
    // too wide for the cap is split into several bands.
    band->bufferWidth = std::max(4u, Pow2(std::min(window[2] - window[0] + 2, FONT_MAX_CY)));
    band->bufferHeight = std::max(4u, Pow2(std::min(window[3] - window[1] + 1, FONT_MAX_CY)));
}

// Bands step by bufferWidth - 1 and share one column. With a buffer 256 wide and a window from 0
// to 300, band 0 covers -1 to 255 and band 1 covers 254 to 301, right ends exclusive, in a buffer
// 64 wide. Band 2 would start at 510, past the window, so it does not exist.
bool FontGetBand(const FontBand& band, uint32_t k, FontBandRect* out) {
    const int64_t left = band.window[0], right = band.window[2];
    const int64_t a = left + int64_t(k) * (band.bufferWidth - 1);
    if (a > right)
        return false;
    int64_t b;
    // More columns remain than this band can hold, so it takes the full buffer; otherwise it ends
    // one column past the window and its buffer shrinks to fit.
    if (int64_t(band.bufferWidth) + a - right - 3 < 0) {
        b = band.bufferWidth + a - 1;
        out->width = band.bufferWidth;
    } else {
        b = right + 1;
        out->width = std::max(4u, Pow2(uint32_t(right - a + 2)));
    }
    out->rect[0] = int32_t(a - 1);
    out->rect[1] = int32_t(band.window[1]);
    out->rect[2] = int32_t(b);
    out->rect[3] = int32_t(band.window[3]);
    out->nextClip = int32_t(b - 1);
    return true;
}

uint32_t FontBandCount(const FontBand& band) {
    return (band.window[2] - band.window[0] + 255) / 255;
}

// Bands are stacked by height and the page count is rounded up. The buffer height must divide
// FONT_MAX_CY, so that a full page has no rows left over.
uint32_t FontPageCount(const FontBand& band) {
    const uint32_t perPage = FONT_MAX_CY / band.bufferHeight;
    ASSERTMSG(perPage * band.bufferHeight == FONT_MAX_CY,
              "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
    return (perPage + FontBandCount(band) - 1) / perPage;
}

void FontPageLayout(const FontBand& band, uint32_t page, Coord2u* dims) {
    const uint32_t perPage = FONT_MAX_CY / band.bufferHeight;
    const uint32_t n = FontBandCount(band);
    if (page + 1 < FontPageCount(band)) {
        *dims = {FONT_SHEET_SIZE, FONT_SHEET_SIZE};
        return;
    }
    // Bands on the last page, from 1 to perPage: with 8 a page, 9 bands leave 1 and 8 bands leave
    // 8.
    const uint32_t last = (n - 1) % perPage + 1;
    if (last >= 2) {
        *dims = {FONT_SHEET_SIZE, std::max(4u, Pow2(last * band.bufferHeight))};
        return;
    }
    const uint32_t span = band.window[2] - band.window[0];
    // Width of the lone last band, matching FontGetBand: a span of 300 gives 45 + 2 = 47.
    const uint32_t e = span + 2 <= FONT_SHEET_SIZE ? span + 2 : (span + 255) % 255 + 2;
    *dims = {std::max({4u, Pow2(e), band.bufferHeight}), band.bufferHeight};
    // Keeps the width to at most 8 times the height: 128x4 grows to 128x16.
    while (Log2(dims->x) - Log2(dims->y) > 3)
        dims->y *= 2;
}

// Appends one entry per page to pages. The caller owns the texture and geometry references in them
// and gives them up through IGrFontReleasePages.
bool IGrFontBuildText(HGrFont font, const char16_t* text, uint32_t count, float height,
                      const float pos[3], const float clip[4], uint32_t color, uint32_t flags,
                      TArray<FontTextPage>* pages) {
    CIGrFont* fontPtr = IGrFontFromHandle(font);
    ASSERTMSG(fontPtr, "fontPtr");
    ASSERTMSG(text, "text");
    ASSERTMSG(height > 0, "height > 0");
    uint32_t consumed;
    const uint32_t width = fontPtr->Measure(text, count, 0xFFFFFFFF, flags, &consumed);
    const uint32_t cellHeight = fontPtr->m_cellHeight;
    BandWalk walk = {fontPtr, text, count, flags, {}, {}};
    FontBandSetup(&walk.band, height, pos, clip, width, cellHeight);
    const uint32_t perPage = FONT_MAX_CY / walk.band.bufferHeight;
    const uint32_t pageCount = FontPageCount(walk.band);
    std::vector<uint8_t**> images(pageCount);
    std::vector<Coord2u> dims(pageCount);
    for (uint32_t p = 0; p < pageCount; ++p) {
        FontPageLayout(walk.band, p, &dims[p]);
        images[p] = ImgMemAlloc(FONT_PAGE_FORMAT, dims[p], 1, nullptr);
        // Bands narrower than the page and unused rows below them are not written later, so the
        // image has to start cleared.
        memset(images[p][0], 0, ImgCalcLevelSize(FONT_PAGE_FORMAT, dims[p], 0));
    }
    // Lower level in the low byte, the order in which IGrFontGetRamp unpacks them: levels 0, 165,
    // 198, 247 become 0xA500 and 0xF7C6.
    const uint16_t levels01 = uint16_t(fontPtr->m_levels[0] | fontPtr->m_levels[1] << 8);
    const uint16_t levels23 = uint16_t(fontPtr->m_levels[2] | fontPtr->m_levels[3] << 8);
    const uint32_t* ramp = IGrFontGetRamp(PAGE_BYTES_PER_PIXEL, color, levels01, levels23);
    walk.buffer.resize(size_t(walk.band.bufferWidth) * walk.band.bufferHeight);
    std::vector<FontBandRect> bands;
    FontBandRect rect;
    // The bound on k keeps writes inside the allocated images; RenderBand ends the loop earlier
    // when the window is used up.
    for (uint32_t k = 0; k < pageCount * perPage && RenderBand(&walk, k, &rect); ++k) {
        bands.push_back(rect);
        const uint8_t* coverage[1] = {walk.buffer.data()};
        const uint32_t page = k / perPage;
        const Coord2u at = {0, (k % perPage) * walk.band.bufferHeight};
        FontConvert(images[page], at, dims[page].x, coverage, {rect.width, walk.band.bufferHeight},
                    1, flags, ramp, PAGE_BYTES_PER_PIXEL);
    }

    const float scale = height / float(cellHeight);
    float x = std::max(pos[0], clip[0]);
    const float base = std::max(pos[1], clip[1]);
    for (uint32_t p = 0; p < pageCount; ++p) {
        Coord2u size = dims[p];
        if (bands.size() < 2) {
            // A lone band takes just the rows it used from the sheet, rounded to the next higher
            // multiple of 4: rows 4 to 16 give 12 and then 16. The inner minimum keeps the
            // difference at 0 when no band was rendered.
            const int32_t rows = (walk.maxBottom - std::min(walk.minTop, walk.maxBottom) + 4) & ~3;
            size.y = std::min(size.y, uint32_t(std::max(4, rows)));
        }
        FontTextPage page = {};
        page.dims = dims[p];
        page.texture = IGrFontPlacePage(size, images[p], FONT_PAGE_FORMAT, dims[p], 1, page.rect);
        MemFree(images[p]);
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
        const float pw = float(dims[p].x), ph = float(dims[p].y);
        for (uint32_t k = p * perPage; k < bands.size() && k < (p + 1) * perPage; ++k) {
            const float bw = float(bands[k].rect[2] - bands[k].rect[0]);
            const float bh = float(bands[k].rect[3] - bands[k].rect[1]);
            const float by = float((k % perPage) * walk.band.bufferHeight);
            // One column less than the band holds, because neighbouring bands share a column; x
            // then carries on across bands and pages.
            const float right = x + (bw - 1) * scale, top = base + bh * scale;
            const float quad[4][4] = {{x, top, 0, by},
                                      {right, top, bw, by},
                                      {x, base, 0, by + bh},
                                      {right, base, bw, by + bh}};
            for (int v = 0; v < 4; ++v) {
                const float u = (quad[v][2] / pw * pw + float(page.rect[0])) / FONT_SHEET_SIZE;
                const float t = (quad[v][3] / ph * ph + float(page.rect[1])) / FONT_SHEET_SIZE;
                // Left corners move half a texel right and right corners half a texel left, so
                // sampling stays off the neighbouring columns of the sheet.
                const float nudge = (v == 0 || v == 2) ? TEXEL_HALF : -TEXEL_HALF;
                const float vertex[5] = {quad[v][0], quad[v][1], pos[2], u + nudge, t + TEXEL_HALF};
                vertices.insert(vertices.end(), vertex, vertex + 5);
            }
            // Each page has its own vertex list, so numbering restarts there. The second band uses
            // vertices 4 to 7, as triangles 4, 5, 6 and 6, 5, 7.
            const uint16_t q = uint16_t(4 * (k % perPage));
            const uint16_t quadIndices[6] = {q,
                                             uint16_t(q + 1),
                                             uint16_t(q + 2),
                                             uint16_t(q + 2),
                                             uint16_t(q + 1),
                                             uint16_t(q + 3)};
            indices.insert(indices.end(), quadIndices, quadIndices + 6);
            x = right;
        }
        page.geoset =
            IGrGeosetCreate(uint32_t(vertices.size() / 5), GR_FVF_POSITION | GR_FVF_TEXCOORD0,
                            vertices.data(), uint32_t(indices.size()), indices.data(), 0);
        pages->Add(page);
    }
    return true;
}

void IGrFontReleasePages(TArray<FontTextPage>* pages) {
    for (unsigned i = 0; i < pages->Count(); ++i) {
        if ((*pages)[i].texture)
            (*pages)[i].texture->Release();
        if ((*pages)[i].geoset)
            (*pages)[i].geoset->Release();
    }
    // Leaves the array empty, so releasing it again does nothing.
    pages->SetCount(0);
}

// Finds or builds the table for a colour and set of levels. The table belongs to the cache and
// stays valid until a purge deletes its ramp; each use sets the idle count back to 0.
const uint32_t* IGrFontGetRamp(uint32_t bytesPerPixel, uint32_t color, uint16_t levels01,
                               uint16_t levels23) {
    const uint32_t key = bytesPerPixel + ByteSum(color) + ByteSum(levels01) + ByteSum(levels23);
    TArray<FontColorRamp*>& ramps = ThePageModule().ramps;
    for (unsigned i = 0; i < ramps.Count(); ++i) {
        FontColorRamp* ramp = ramps[i];
        if (ramp->key == key && ramp->bytesPerPixel == bytesPerPixel && ramp->color == color &&
            ramp->levels01 == levels01 && ramp->levels23 == levels23) {
            ramp->idle = 0;
            return ramp->table;
        }
    }
    FontColorRamp* ramp = new FontColorRamp;
    ramp->bytesPerPixel = bytesPerPixel;
    ramp->color = color;
    ramp->levels01 = levels01;
    ramp->levels23 = levels23;
    ramp->idle = 0;
    ramp->key = key;
    const uint8_t levels[4] = {uint8_t(levels01), uint8_t(levels01 >> 8), uint8_t(levels23),
                               uint8_t(levels23 >> 8)};
    FontConverterRegisterAll();
    FontBuildRamp(ramp->table, FONT_PAGE_FORMAT, color, levels);
    ramps.Add(ramp);
    return ramp->table;
}

// Each call ages the ramps by one, and a ramp goes when its count reaches FONT_RAMP_IDLE_FRAMES.
// With all set, every ramp goes at once.
void IGrFontPurgeRamps(uint32_t all) {
    TArray<FontColorRamp*>& ramps = ThePageModule().ramps;
    // Runs from the end, so a removal does not shift ramps still to be visited.
    for (unsigned i = ramps.Count(); i-- > 0;) {
        if (!all && ++ramps[i]->idle < FONT_RAMP_IDLE_FRAMES)
            continue;
        delete ramps[i];
        ramps.RemoveOrdered(i);
    }
}

uint32_t IGrFontGetRampCount() {
    return ThePageModule().ramps.Count();
}

CIGrTexture* IGrFontPlacePage(Coord2u rectSize, uint8_t* const* bits, uint32_t format, Coord2u dims,
                              uint32_t levels, uint32_t rect[4]) {
    return PlaceOnSheets(rectSize, bits, format, dims, levels, rect);
}

uint32_t IGrFontGetSheetCount() {
    return ThePageModule().sheets.Count();
}

void IGrFontPagesAddFont() {
    ++ThePageModule().fontCount;
}

// Pairs with IGrFontPagesAddFont. When the last font goes the sheets are destroyed, while the
// ramps stay until IGrFontPurgeRamps.
void IGrFontPagesRemoveFont() {
    PageModule& module = ThePageModule();
    ASSERT(module.fontCount);
    if (--module.fontCount)
        return;
    for (unsigned i = 0; i < module.sheets.Count(); ++i)
        IGrTextureSheetDestroy(module.sheets[i]);
    module.sheets.Clear();
}
