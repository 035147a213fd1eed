#include "engine/gr/grfont.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/fnt/fntrle.h"
#include "engine/gr/grfontdata.h"
#include "engine/gr/grfontpage.h"
#include "engine/gr/grperf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t RANGE_CHUNK = 4;
constexpr uint32_t BUILT_IN_MASK = 2047;
constexpr uint32_t MAX_CHAR = 0xFFFF;
constexpr uint32_t SPACE = 32;

struct FontModule {
    TList<CIGrFont> fonts{LINK_OFFSET(CIGrFont, m_link)};
    uint32_t serial = 0;
    uint32_t timeStamp = 0;
    uint32_t metricsEpoch = 0;
};

FontModule& TheFontModule() {
    static FontModule s_module;
    return s_module;
}

uint32_t NextPow2(uint32_t n) {
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

bool IsLetter(uint32_t ch) {
    return (ch >= 65 && ch <= 90) || (ch >= 97 && ch <= 122) || (ch >= 192 && ch <= 383);
}

void InsertGlyph(FontRange* range, uint32_t ch, uint32_t offset, uint32_t rangeIndex) {
    ASSERTMSG(ch, "ch");
    TArray<FontGlyph>& table = range->glyphs;
    if (!table.Count()) {
        table.SetCount(range->mask + 1);
        memset(&table[0], 0, sizeof(FontGlyph) * table.Count());
    }
    FontGlyph glyph = {};
    glyph.offset = offset;
    glyph.range = rangeIndex;
    glyph.ch = uint16_t(ch);
    FontGlyph& home = table[ch & range->mask];
    if (home.ch) {
        const uint32_t moved = table.Add(home);
        glyph.next = moved;
        table[ch & range->mask] = glyph;
        return;
    }
    glyph.next = home.next;
    home = glyph;
}

// Percentile of the counts in [first, last]: the first value whose count exceeds what is
// left of the target.
uint32_t Percentile(const uint32_t histogram[256], uint32_t first, uint32_t last, uint32_t p) {
    uint64_t total = 0;
    for (uint32_t v = first; v <= last; ++v)
        total += histogram[v];
    if (!total)
        return first;
    uint64_t target = total >= 42949672 ? p * (total / 100) : p * total / 100;
    for (uint32_t v = first; v <= last; ++v) {
        if (histogram[v] > target)
            return v;
        target -= histogram[v];
    }
    return last;
}

uint32_t MostFrequent(const uint32_t histogram[256], uint32_t first, uint32_t last) {
    uint32_t best = first;
    for (uint32_t v = first; v <= last; ++v)
        if (histogram[v] > histogram[best])
            best = v;
    return best;
}

HGrFont MakeHandle(CIGrFont* font) {
    ASSERT(PropIsInteractive());
    return HandleCreate(font, "HGrFont", GR_KEY_FONT);
}

void FreeRangeData(FontRange* range) {
    range->glyphs.Clear();
    range->fileData.Clear();
    range->data = nullptr;
    range->bytes = 0;
}

} // namespace

void FontPen::Start(uint32_t x) {
    m_x = x;
    std::fill(m_edge, m_edge + FONT_ZONES, x);
}

uint32_t FontPen::Place(const FontGlyphProfile& profile, uint32_t spacing, uint32_t kern) {
    if (!profile.valid && !kern) {
        m_x = std::max(m_x, m_edge[0]) + spacing;
        return m_x;
    }
    uint32_t inkRight = 0;
    for (uint32_t i = 0; i < FONT_ZONES; ++i) {
        if (!profile.width[i])
            continue;
        const uint32_t left = profile.left[i];
        m_x = std::max(m_x, left <= m_edge[i] ? m_edge[i] - left : m_edge[i]);
        inkRight = std::max(inkRight, left + profile.width[i]);
    }
    m_x += spacing;
    // No zone may tuck in by more than a third of the glyph's ink.
    const uint32_t tuck = inkRight / 3;
    for (uint32_t j = 0; j < FONT_ZONES; ++j)
        if (tuck <= m_edge[j])
            m_x = std::max(m_x, m_edge[j] - tuck);
    return m_x;
}

uint32_t FontPen::Advance(const FontGlyphProfile& profile, uint32_t spacing) {
    m_x += spacing;
    if (!profile.valid) {
        m_edge[0] = std::max(m_edge[0] + spacing, m_x + profile.width[0]);
        std::fill(m_edge + 1, m_edge + FONT_ZONES, m_edge[0]);
        return m_edge[0];
    }
    uint32_t right = m_x;
    for (uint32_t i = 0; i < FONT_ZONES; ++i) {
        const uint32_t ink = profile.width[i] ? profile.left[i] + profile.width[i] : 0;
        m_edge[i] = std::max(m_edge[i] + spacing, m_x + ink);
        right = std::max(right, m_edge[i]);
    }
    return right;
}

uint32_t FontPen::Space(uint32_t width) {
    uint32_t m = m_x;
    for (uint32_t e : m_edge)
        m = std::max(m, e);
    Start(m + width);
    return m;
}

CIGrFont::CIGrFont(uint32_t automaticLevels, Coord2u cell)
    : m_serial(TheFontModule().serial++), m_cellWidth(cell.x), m_cellHeight(cell.y),
      m_style(automaticLevels ? FONT_STYLE_AUTOMATIC : FONT_STYLE_FIXED) {
    m_ranges.SetGrowChunk(RANGE_CHUNK);
    TheFontModule().fonts.LinkTail(this);
    ++TheFontModule().metricsEpoch;
    IGrFontPagesAddFont();
}

CIGrFont::~CIGrFont() {
    ++TheFontModule().metricsEpoch;
    IGrFontPurgeRamps(1);
    IGrFontPagesRemoveFont();
    m_link.Unlink();
    for (unsigned i = 0; i < m_ranges.Count(); ++i)
        delete m_ranges[i];
}

const uint8_t* CIGrFont::GlyphRecord(const FontGlyph* glyph) const {
    return m_ranges[glyph->range]->data + glyph->offset;
}

uint32_t CIGrFont::GlyphBytes(const FontGlyph* glyph) const {
    return m_ranges[glyph->range]->bytes - glyph->offset;
}

// Records follow one another from the first character on. Records past the range's last
// character are ignored; a record that runs past the data ends the parse at the last whole
// one; an unknown kind is read as graded. All three are logged.
void CIGrFont::ParseRange(FontRange* range, uint32_t rangeIndex) {
    uint32_t offset = 0;
    for (uint32_t ch = range->first; offset < range->bytes; ++ch) {
        if (ch >= range->end) {
            LogMsgA(2, "Font range 0x%x - 0x%x: %u bytes past the last glyph ignored", range->first,
                    range->end, range->bytes - offset);
            return;
        }
        CFontRle rle;
        const bool started = rle.Start(range->data + offset, range->bytes - offset);
        if (started)
            rle.Skip(rle.Remaining());
        if (!started || rle.Overrun()) {
            LogMsgA(2, "Font range 0x%x - 0x%x: the glyph of 0x%x runs past the data", range->first,
                    range->end, ch);
            return;
        }
        if (rle.BadKind())
            LogMsgA(2, "Font range 0x%x - 0x%x: the glyph of 0x%x has an unknown kind",
                    range->first, range->end, ch);
        InsertGlyph(range, ch, offset, rangeIndex);
        offset += rle.End();
    }
}

void CIGrFont::LoadRange(FontRange* range) {
    const uint32_t now = TheFontModule().timeStamp;
    if (range->state == FONT_RANGE_LOADED || range->state == FONT_RANGE_FAILED ||
        range->state == FONT_RANGE_MEMORY) {
        range->lastUse = now;
        return;
    }
    range->lastUse = now;
    HFile file = FileOpen(range->fileName.c_str(), FILE_OPEN_READ, nullptr);
    if (!file) {
        LogMsgA(2, "Failed to load font range 0x%x - 0x%x", range->first, range->end);
        range->state = FONT_RANGE_FAILED;
        return;
    }
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    range->fileData.SetCount(0);
    if (data && bytes)
        range->fileData.Append(data, bytes);
    FileUnlock(file, data);
    HandleClose(file);
    range->data = range->fileData.Count() ? &range->fileData[0] : nullptr;
    range->bytes = range->fileData.Count();
    unsigned index = 0;
    while (m_ranges[index] != range)
        ++index;
    ParseRange(range, index);
    m_dirty = true;
    range->state = FONT_RANGE_LOADED;
}

const FontGlyph* CIGrFont::FindGlyph(uint32_t ch) {
    if (ch == SPACE || !ch)
        return nullptr;
    auto contains = [&](int32_t index) {
        return index >= 0 && ch >= m_ranges[index]->first && ch < m_ranges[index]->end;
    };
    if (!contains(m_current)) {
        if (contains(m_previous)) {
            std::swap(m_current, m_previous);
        } else {
            int32_t found = -1;
            for (unsigned i = 0; i < m_ranges.Count() && found < 0; ++i)
                if (contains(int32_t(i)))
                    found = int32_t(i);
            if (found < 0)
                return nullptr;
            m_previous = m_current;
            m_current = found;
        }
    }
    FontRange* range = m_ranges[m_current];
    LoadRange(range);
    if (!range->glyphs.Count())
        return nullptr;
    for (uint32_t slot = ch & range->mask;;) {
        const FontGlyph& glyph = range->glyphs[slot];
        if (glyph.ch == ch)
            return &glyph;
        if (!glyph.next)
            return nullptr;
        slot = glyph.next;
    }
}

void CIGrFont::ComputeProfile(FontGlyph* glyph) {
    FontGlyphProfile& profile = glyph->profile;
    CFontRle rle;
    rle.Start(GlyphRecord(glyph), GlyphBytes(glyph));
    if (!IsLetter(glyph->ch)) {
        std::fill(profile.left, profile.left + FONT_ZONES, 0u);
        std::fill(profile.width, profile.width + FONT_ZONES, rle.m_width);
        profile.valid = 0;
        return;
    }
    uint32_t left[FONT_ZONES], right[FONT_ZONES];
    std::fill(left, left + FONT_ZONES, 0xFFFFFFFFu);
    std::fill(right, right + FONT_ZONES, 0u);
    for (uint32_t r = 0; r < rle.m_height; ++r) {
        // Rows below the cell (a damaged file) belong to no zone.
        const uint32_t zone = m_cellHeight ? 4 * (rle.m_top + r) / m_cellHeight : FONT_ZONES;
        for (uint32_t c = 0; c < rle.m_width; ++c) {
            const uint32_t coverage = rle.Next();
            if (zone >= FONT_ZONES || coverage < m_profileThreshold)
                continue;
            left[zone] = std::min(left[zone], c);
            right[zone] = std::max(right[zone], c);
        }
    }
    for (uint32_t i = 0; i < FONT_ZONES; ++i) {
        profile.left[i] = left[i];
        profile.width[i] = left[i] == 0xFFFFFFFF ? 0 : right[i] - left[i] + 1;
    }
    profile.valid = 1;
}

void CIGrFont::UpdateMetrics() {
    ASSERTMSG(m_dirty, "m_dirty");
    m_dirty = false;
    ++TheFontModule().metricsEpoch;
    uint32_t l0 = m_levels[0], l1 = m_levels[1], l2 = m_levels[2], l3 = m_levels[3];
    if (m_style & 0xF) {
        if (m_style & FONT_STYLE_L2_HISTOGRAM)
            l2 = 255;
        if (m_style & FONT_STYLE_L1_HISTOGRAM)
            l1 = 0;
        if (m_style & FONT_STYLE_L3_HISTOGRAM)
            l3 = 0;
        for (unsigned i = 0; i < m_ranges.Count(); ++i) {
            uint32_t histogram[256] = {};
            if (m_ranges[i]->data)
                FontHistogram(m_ranges[i]->data, m_ranges[i]->bytes, histogram);
            if (m_style & FONT_STYLE_L2_HISTOGRAM)
                l2 = std::min(l2, MostFrequent(histogram, Percentile(histogram, 1, 254, 50), 254));
            const uint32_t lo = l2 > 1 ? l2 - 1 : l2;
            const uint32_t hi = l2 < 255 ? l2 + 1 : l2;
            if (m_style & FONT_STYLE_L0_ZERO)
                l0 = 0;
            if (m_style & FONT_STYLE_L1_HISTOGRAM)
                l1 = std::max(l1, Percentile(histogram, 1, lo, 90));
            if (m_style & FONT_STYLE_L3_HISTOGRAM)
                l3 = std::max(l3, Percentile(histogram, hi, 255, 95));
        }
    }
    m_profileThreshold = (l1 + l0) >> 1;
    l1 = std::max(l0, l1);
    l3 = std::max(l2, l3);
    const uint32_t levels[4] = {l0, l1, l2, l3};
    for (int i = 0; i < 4; ++i)
        m_levels[i] = uint8_t(levels[i]);
    for (unsigned i = 0; i < m_ranges.Count(); ++i) {
        TArray<FontGlyph>& glyphs = m_ranges[i]->glyphs;
        for (unsigned g = 0; g < glyphs.Count(); ++g)
            if (glyphs[g].ch)
                ComputeProfile(&glyphs[g]);
    }
    if (m_style & FONT_STYLE_SPACING)
        m_letterSpacing = (m_cellHeight + 23) / 24;
    if (m_style & FONT_STYLE_SPACE_WIDTH)
        m_spaceWidth = (m_cellHeight + 3) >> 2;
}

uint32_t CIGrFont::Measure(const char16_t* text, uint32_t count, uint32_t maxWidth, uint32_t flags,
                           uint32_t* consumed) {
    if (m_dirty)
        UpdateMetrics();
    const uint32_t bold = flags & FONT_TEXT_BOLD ? 1 : 0;
    const uint32_t spacing = m_letterSpacing + bold;
    FontPen pen;
    pen.Start(0);
    uint32_t kern = 1, width = 0, i = 0;
    bool skipped = false;
    for (; i < count && text[i]; ++i) {
        const uint32_t ch = text[i];
        if ((flags & FONT_TEXT_MNEMONIC) && ch == '_' && !skipped) {
            skipped = true;
            continue;
        }
        skipped = false;
        const FontGlyph* glyph = FindGlyph(ch);
        if (m_dirty)
            UpdateMetrics();
        uint32_t d;
        if (glyph) {
            const FontGlyphProfile& profile = glyph->profile;
            pen.Place(profile, profile.valid && !kern ? spacing : 0, kern);
            d = pen.Advance(profile, profile.valid ? spacing : bold);
            kern = profile.valid;
        } else {
            d = pen.Space(m_spaceWidth) + m_spaceWidth;
            kern = 1;
        }
        if (d > maxWidth)
            break;
        width = d;
    }
    *consumed = i;
    return width;
}

CIGrFont* IGrFontFromHandle(HGrFont font) {
    return HandleLookupAs<CIGrFont>(font, GR_KEY_FONT);
}

HGrFont GrFontCreate(uint32_t automaticLevels, Coord2u cell) {
    ASSERT(PropIsInteractive());
    return MakeHandle(new CIGrFont(automaticLevels, cell));
}

HGrFont GrFontCreateDefault() {
    ASSERT(PropIsInteractive());
    CIGrFont* font = new CIGrFont(0, {GR_FONT_DEFAULT_CELL_WIDTH, GR_FONT_DEFAULT_CELL_HEIGHT});
    FontRange* range = new FontRange;
    range->state = FONT_RANGE_MEMORY;
    range->first = GR_FONT_DEFAULT_FIRST;
    range->end = GR_FONT_DEFAULT_LAST + 1;
    range->lastUse = TheFontModule().timeStamp;
    range->data = GR_FONT_DEFAULT_DATA;
    range->bytes = GR_FONT_DEFAULT_BYTES;
    range->mask = BUILT_IN_MASK;
    font->m_ranges.Add(range);
    font->ParseRange(range, 0);
    return MakeHandle(font);
}

void GrFontAddRange(HGrFont font, uint32_t first, uint32_t last, const char16_t* fileName) {
    CIGrFont* fontPtr = IGrFontFromHandle(font);
    ASSERTMSG(fontPtr, "fontPtr");
    ASSERT(fileName);
    // The range ends after its last character; range lists come from content.
    if (first > last || last > MAX_CHAR || !first) {
        LogMsgA(2, "Font range 0x%x - 0x%x refused", first, last);
        return;
    }
    FontRange* range = new FontRange;
    range->state = FONT_RANGE_FILE;
    range->fileName = fileName;
    range->first = first;
    range->end = last + 1;
    range->mask = NextPow2(last - first + 1) - 1;
    range->lastUse = TheFontModule().timeStamp;
    fontPtr->m_ranges.Add(range);
    fontPtr->m_current = fontPtr->m_previous = -1;
    ++TheFontModule().metricsEpoch;
}

Coord2u* GrFontGetSize(Coord2u* size, HGrFont font) {
    CIGrFont* fontPtr = IGrFontFromHandle(font);
    ASSERTMSG(fontPtr, "fontPtr");
    *size = {fontPtr->m_cellWidth, fontPtr->m_cellHeight};
    return size;
}

void GrFontMeasureText(HGrFont font, const char16_t* text, uint32_t count, float maxWidth,
                       float height, uint32_t flags, uint32_t* chars, float* width) {
    CIGrFont* fontPtr = IGrFontFromHandle(font);
    ASSERTMSG(fontPtr, "fontPtr");
    ASSERTMSG(text, "text");
    ASSERTMSG(height > 0, "height > 0");
    ASSERTMSG(chars || width, "chars || width");
    const double pixels =
        std::trunc((double(fontPtr->m_cellHeight) * maxWidth + height * 0.5) / height);
    // A negative or unbounded width (outside values) is clamped, never converted blindly.
    const uint32_t maxPixels = !(pixels >= 0)           ? 0
                               : pixels >= 4294967296.0 ? 0xFFFFFFFF
                                                        : uint32_t(pixels);
    uint32_t consumed = 0;
    const uint32_t pixelWidth = fontPtr->Measure(text, count, maxPixels, flags, &consumed);
    if (chars)
        *chars = consumed;
    if (width)
        *width = float(pixelWidth) * height / float(fontPtr->m_cellHeight);
}

uint32_t GrFontMetricsEpoch() {
    return TheFontModule().metricsEpoch;
}

void IGrFontEndFrameAt(uint32_t nowMs) {
    TheFontModule().timeStamp = nowMs;
    IGrPerfAddCounter(GR_COUNTER_FONTS, int32_t(IGrFontGetSheetCount()));
}

void IGrFontEndFrame() {
    IGrFontEndFrameAt(TimeGetMs());
}

void IGrFontExpireRanges() {
    FontModule& module = TheFontModule();
    for (CIGrFont* font = module.fonts.Head(); font; font = module.fonts.Next(font)) {
        for (unsigned i = 0; i < font->m_ranges.Count(); ++i) {
            FontRange* range = font->m_ranges[i];
            if (range->state != FONT_RANGE_LOADED ||
                module.timeStamp - range->lastUse <= FONT_RANGE_IDLE_MS)
                continue;
            FreeRangeData(range);
            range->state = FONT_RANGE_UNLOADED;
            ++module.metricsEpoch;
        }
    }
}
