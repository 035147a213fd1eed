/*
 * Checks fonts through their public calls and the CIGrFont behind the handle: kerned widths,
 * fitting text to a width, loading and expiry of ranges, damaged files, automatic coverage levels
 * and the built-in glyphs. Most tests draw small glyphs as text rows, encode them into range files
 * and add those to a font, so the first lookup has to read a real file. The fixture sets the font
 * time stamp to 1000 and collects log lines, which tests drain and compare. Fonts made through the
 * fixture are closed in TearDown.
 */
#include "engine/gr/grfont.h"

#include "base/file/exefiletest.h"
#include "base/rtl/logtest.h"
#include "engine/gr/fnt/fntrle.h"
#include "engine/gr/grtest.h"
#include "fontgenwrite.h"

#include <string>
#include <vector>

namespace {

// A glyph drawn as text rows: '#' full coverage, '.' none, digits a graded table value.
struct Glyph {
    // Empty cell rows above the first drawn one: the underscore has 7, which puts it in the lowest
    // zone of an 8-row cell.
    uint32_t top;
    // Needs at least one row, and rows of equal length, since the record takes its width from
    // rows[0].
    std::vector<std::string> rows;
};

void WriteGlyph(std::vector<uint8_t>* out, const Glyph& glyph) {
    std::vector<uint8_t> coverage;
    // A character other than '#' gives coverage 0, so pixels written here are either full or
    // empty.
    for (const std::string& row : glyph.rows)
        for (char c : row)
            coverage.push_back(c == '#' ? 255 : 0);
    FontGenWriteShortest(out, glyph.top, uint32_t(glyph.rows[0].size()),
                         uint32_t(glyph.rows.size()), coverage.data());
}

// Cell 8x8; zones are rows 0-1, 2-3, 4-5 and 6-7.
const Glyph L = {0, {"#...", "#...", "#...", "#...", "#...", "#...", "#...", "####"}};
// The bar lies in zone 0 and the foot of the L in zone 3, so the two can pass over each other when
// the letters kern.
const Glyph T = {0, {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}};
const Glyph UNDERSCORE = {7, {"####"}};

class GrFontTest : public GrRecorded {
protected:
    // The queue is open before a test can log, and 1000 is the time from which the expiry test
    // counts its idle span.
    void SetUp() override {
        GrRecorded::SetUp();
        m_log = LogQueueOpen(0);
        IGrFontEndFrameAt(1000);
    }
    // Undoes SetUp in reverse: the fonts go first, while the log queue and the base fixture are
    // still up.
    void TearDown() override {
        for (HGrFont font : m_fonts)
            HandleClose(font);
        LogQueueClose(m_log);
        GrRecorded::TearDown();
    }
    // The string is built from a byte range, not from a C string, so zero bytes inside a record
    // reach the file.
    std::u16string Range(const char* name, const std::vector<uint8_t>& bytes) {
        m_files.Put(name, std::string(bytes.begin(), bytes.end()));
        return m_files.Path(name);
    }
    // Records are written in list order, and the range gives them to its characters in that order:
    // {L, T, L} for 'A' to 'C' makes 'B' the T.
    std::u16string Range(const char* name, std::initializer_list<Glyph> glyphs) {
        std::vector<uint8_t> bytes;
        for (const Glyph& glyph : glyphs)
            WriteGlyph(&bytes, glyph);
        return Range(name, bytes);
    }
    // The handle is kept in m_fonts so that TearDown closes it, even when an assertion ends the
    // test early.
    HGrFont Font(uint32_t automatic, Coord2u cell) {
        m_fonts.push_back(GrFontCreate(automatic, cell));
        return m_fonts.back();
    }
    // The L, T and underscore font in three ranges.
    HGrFont LtFont() {
        // One range per character, so measuring a text such as LTL makes the lookup change ranges
        // at each letter.
        HGrFont font = Font(0, {8, 8});
        GrFontAddRange(font, 'L', 'L', Range("l.rng", {L}).c_str());
        GrFontAddRange(font, 'T', 'T', Range("t.rng", {T}).c_str());
        GrFontAddRange(font, '_', '_', Range("u.rng", {UNDERSCORE}).c_str());
        return font;
    }
    // Height 8 equals the cell height of the L and T font, so the width comes back in unscaled
    // cell pixels. The huge count leaves the closing 0 to end the text.
    uint32_t Width(HGrFont font, const char16_t* text, uint32_t flags = 0) {
        float width = -1;
        GrFontMeasureText(font, text, 0xFFFFFFFF, 1e6f, 8, flags, nullptr, &width);
        return uint32_t(width);
    }
    // Empties the queue, so each call returns the lines logged since the last one.
    std::vector<std::string> Logged() { return LogTestDrain(m_log); }

    TestFiles m_files{"grfont"};
    LogQueue* m_log = nullptr;
    std::vector<HGrFont> m_fonts;
};

// Alone, L takes 4 + 1 = 5 and T takes 5 + 1 = 6. LT measures 10 instead of 11 because the letters
// kern, TL stays at 11, and a space stops the kerning: 5 + 2 + 6 = 13. The underscore is not a
// letter, adds no spacing and takes 4.
TEST_F(GrFontTest, KerningPenMeasuresWorkedWidths) {
    HGrFont font = LtFont();
    // Spacing (8 + 23) / 24 = 1 and space width (8 + 3) >> 2 = 2 with the fixed style.
    struct Case {
        const char16_t* text;
        uint32_t flags;
        uint32_t width;
    } cases[] = {
        {u"L", 0, 5},
        {u"LT", 0, 10}, // the T's bar tucks over the L's empty upper zones
        {u"TL", 0, 11},
        {u"LTL", 0, 15},
        {u"L T", 0, 13},
        {u"Z", 0, 2}, // no range holds it: a space
        {u"_", 0, 4},
        {u"__", 0, 8},
        {u"__", FONT_TEXT_MNEMONIC, 4}, // "__" is one underscore
        {u"_L", FONT_TEXT_MNEMONIC, 5},
    };
    for (const Case& c : cases) {
        std::string name(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(Width(font, c.text, c.flags), c.width) << name << " flags " << c.flags;
    }
}

TEST_F(GrFontTest, MeasureStopsBeforeTheCharacterThatDoesNotFit) {
    HGrFont font = LtFont();
    struct Case {
        float maxWidth, height;
        uint32_t chars;
        float width;
    } cases[] = {
        {14, 8, 2, 10}, // "LTL" needs 15
        {15, 8, 3, 15},
        {28, 16, 2, 20}, // trunc((8 * 28 + 8) / 16) = 14 pixels, the width scaled by 2
        {-5, 8, 0, 0},
    };
    for (const Case& c : cases) {
        // Start values that no case expects, so an output left unwritten fails the test.
        uint32_t chars = 99;
        float width = -1;
        GrFontMeasureText(font, u"LTL", 3, c.maxWidth, c.height, 0, &chars, &width);
        EXPECT_EQ(chars, c.chars) << "max width " << c.maxWidth;
        EXPECT_EQ(width, c.width) << "max width " << c.maxWidth;
    }
}

TEST_F(GrFontTest, RangesIncludeTheirLastCharacterAndExpire) {
    HGrFont font = Font(0, {8, 8});
    GrFontAddRange(font, 'A', 'C', Range("abc.rng", {L, T, L}).c_str());
    CIGrFont* fontPtr = IGrFontFromHandle(font);
    EXPECT_EQ(fontPtr->m_ranges[0]->state, FONT_RANGE_FILE) << "nothing read before first use";
    // 'C' is looked up first, so the very lookup that reads the file also checks the inclusive end
    // of the range.
    EXPECT_TRUE(fontPtr->FindGlyph('C')) << "the last character has its glyph";
    EXPECT_TRUE(fontPtr->FindGlyph('A'));
    EXPECT_FALSE(fontPtr->FindGlyph('D'));
    EXPECT_FALSE(fontPtr->FindGlyph('@'));
    EXPECT_EQ(fontPtr->m_ranges[0]->state, FONT_RANGE_LOADED);

    // The glyphs were last used at 1000. At 301000 they are idle for exactly 300000 ms and stay;
    // one millisecond later the range is unloaded.
    IGrFontEndFrameAt(1000 + FONT_RANGE_IDLE_MS);
    IGrFontExpireRanges();
    EXPECT_EQ(fontPtr->m_ranges[0]->state, FONT_RANGE_LOADED) << "exactly 300,000 ms idle";
    IGrFontEndFrameAt(1001 + FONT_RANGE_IDLE_MS);
    IGrFontExpireRanges();
    EXPECT_EQ(fontPtr->m_ranges[0]->state, FONT_RANGE_UNLOADED);
    EXPECT_EQ(fontPtr->m_ranges[0]->glyphs.Count(), 0u);
    EXPECT_TRUE(fontPtr->FindGlyph('B')) << "loads again on the next use";
    EXPECT_EQ(fontPtr->m_ranges[0]->state, FONT_RANGE_LOADED);
}

TEST_F(GrFontTest, AFailingFileIsNeverRetried) {
    HGrFont font = Font(0, {8, 8});
    const std::u16string path = m_files.Path("late.rng");
    // A file of this name left from an earlier run would load and spoil the test.
    std::remove(m_files.Host("late.rng").c_str());
    GrFontAddRange(font, 'A', 'B', path.c_str());
    CIGrFont* fontPtr = IGrFontFromHandle(font);
    EXPECT_FALSE(fontPtr->FindGlyph('A'));
    // The line prints the exclusive end: 'B' is 0x42, so it closes with 0x43.
    EXPECT_EQ(Logged(), std::vector<std::string>{"Failed to load font range 0x41 - 0x43"});
    // The file now exists and is whole, so a second attempt would succeed and show itself as a
    // glyph for 'B'.
    Range("late.rng", {L, T});
    EXPECT_FALSE(fontPtr->FindGlyph('B')) << "the range stays failed";
    EXPECT_EQ(fontPtr->m_ranges[0]->state, FONT_RANGE_FAILED);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(Width(font, u"AB"), 4u) << "two spaces of 2";
}

TEST_F(GrFontTest, DamagedRangeFilesLoadTheirWholeRecords) {
    std::vector<uint8_t> two;
    WriteGlyph(&two, L);
    WriteGlyph(&two, T);
    // Cuts into the second record and leaves the first whole, so 'A' loads and 'B' does not.
    std::vector<uint8_t> truncated(two.begin(), two.end() - 2);
    std::vector<uint8_t> badKind = {0x10, 0x70, 0x52}; // 2x1, kind 7, then pixels 121 and 165
    std::vector<uint8_t> extra = two;
    WriteGlyph(&extra, L);
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        bool a, b;
        // Part of the one line expected, or null when nothing may be logged.
        const char* log;
    } cases[] = {
        {"cut.rng", truncated, true, false, "the glyph of 0x42 runs past the data"},
        {"kind.rng", badKind, true, false, "the glyph of 0x41 has an unknown kind"},
        {"extra.rng", extra, true, true, "past the last glyph ignored"},
        {"empty.rng", {}, false, false, nullptr},
        {"header.rng", {0xF8}, false, false, "the glyph of 0x41 runs past the data"},
    };
    for (const Case& c : cases) {
        HGrFont font = Font(0, {8, 8});
        GrFontAddRange(font, 'A', 'B', Range(c.file, c.bytes).c_str());
        CIGrFont* fontPtr = IGrFontFromHandle(font);
        EXPECT_EQ(fontPtr->FindGlyph('A') != nullptr, c.a) << c.file;
        EXPECT_EQ(fontPtr->FindGlyph('B') != nullptr, c.b) << c.file;
        // Drained after both lookups, so a single line also shows that the second lookup did not
        // load and log again.
        const std::vector<std::string> lines = Logged();
        if (!c.log) {
            EXPECT_TRUE(lines.empty()) << c.file;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.file;
        EXPECT_NE(lines[0].find(c.log), std::string::npos) << lines[0];
    }
}

TEST_F(GrFontTest, AutomaticLevelsComeFromTheHistogram) {
    // 120 pixels: 102 x10, 165 x30, 198 x40, 231 x20, 247 x19, 255 x1. Median of 1-254 is
    // 198 and so is the mode above it: l2 = 198; 90 % of 1-197 is 165; 95 % of 199-255 is 247.
    std::vector<uint8_t> coverage;
    const std::pair<uint8_t, int> counts[] = {{102, 10}, {165, 30}, {198, 40},
                                              {231, 20}, {247, 19}, {255, 1}};
    for (const auto& [value, count] : counts)
        coverage.insert(coverage.end(), count, value);
    std::vector<uint8_t> bytes;
    FontGenWriteShortest(&bytes, 0, 10, 12, coverage.data());
    HGrFont font = Font(1, {10, 12});
    GrFontAddRange(font, 'A', 'A', Range("auto.rng", bytes).c_str());
    CIGrFont* fontPtr = IGrFontFromHandle(font);
    fontPtr->FindGlyph('A');
    fontPtr->UpdateMetrics();
    // The 119 pixels from 1 to 254 have their 60th at 198, as the running counts go 10, 40, 80.
    // Below 198 lie 40 pixels, whose 36th is 165; above it lie another 40, whose 38th is 247.
    const uint8_t expected[4] = {0, 165, 198, 247};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fontPtr->m_levels[i], expected[i]) << "level " << i;
    EXPECT_EQ(fontPtr->m_profileThreshold, 82u);
    EXPECT_EQ(fontPtr->m_letterSpacing, 1u);
    EXPECT_EQ(fontPtr->m_spaceWidth, 3u);
}

TEST_F(GrFontTest, BuiltInFontHoldsEveryPrintableCharacter) {
    HGrFont font = GrFontCreateDefault();
    m_fonts.push_back(font);
    Coord2u cell;
    GrFontGetSize(&cell, font);
    EXPECT_EQ(cell.x, 18u);
    EXPECT_EQ(cell.y, 21u);
    CIGrFont* fontPtr = IGrFontFromHandle(font);
    uint32_t glyphs = 0;
    for (uint32_t ch = 33; ch <= 126; ++ch) {
        const FontGlyph* glyph = fontPtr->FindGlyph(ch);
        ASSERT_TRUE(glyph) << "character " << ch;
        CFontRle rle;
        ASSERT_TRUE(rle.Start(fontPtr->GlyphRecord(glyph), fontPtr->GlyphBytes(glyph)));
        EXPECT_LE(rle.m_width, 18u) << "character " << ch;
        EXPECT_LE(rle.m_top + rle.m_height, 21u) << "character " << ch;
        // Decoding up to the last pixel brings out an overrun or unknown kind anywhere in the
        // record, which the header checks above would not show.
        rle.Skip(rle.Remaining());
        EXPECT_FALSE(rle.Overrun() || rle.BadKind()) << "character " << ch;
        ++glyphs;
    }
    EXPECT_EQ(glyphs, 94u);
    EXPECT_FALSE(fontPtr->FindGlyph(127));
    EXPECT_TRUE(Logged().empty());
    float width = 0;
    GrFontMeasureText(font, u"!", 1, 1000, 21, 0, nullptr, &width);
    EXPECT_GT(width, 0);
    EXPECT_LT(width, 18);
    uint32_t consumed;
    const uint32_t av = fontPtr->Measure(u"AV", 2, 1000, 0, &consumed);
    const uint32_t a = fontPtr->Measure(u"A", 1, 1000, 0, &consumed);
    const uint32_t v = fontPtr->Measure(u"V", 1, 1000, 0, &consumed);
    EXPECT_LT(av, a + v) << "letters kern into each other";
}

} // namespace
