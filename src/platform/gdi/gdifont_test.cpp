#include "platform/gdi/gdifont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr GdiColor WHITE = GdiRgb(255, 255, 255);
constexpr GdiColor BLACK = GdiRgb(0, 0, 0);

struct FontDeleter {
    void operator()(GdiFont* font) const { GdiFontFree(font); }
};
using FontPtr = std::unique_ptr<GdiFont, FontDeleter>;

FontPtr Font(int32_t height, uint32_t flags = 0) {
    return FontPtr(GdiFontCreate(height, flags));
}

int32_t Width(const GdiFont* font, const char* text) {
    return GdiTextWidth(font, text, strlen(text));
}

// The bitmap as rows of '#' (black) and '.' (anything else).
std::vector<std::string> Picture(const GdiBitmap& bitmap) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < bitmap.width; ++x) {
            GdiColor c = GdiGetPixel(bitmap, x, y);
            row += (c.red == 0 && c.green == 0 && c.blue == 0) ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

class GdiFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GdiBitmapCreate(&m_bitmap, 16, 12));
        GdiFillRect(&m_bitmap, {0, 0, 16, 12}, WHITE);
    }
    void TearDown() override { GdiBitmapFree(&m_bitmap); }

    GdiBitmap m_bitmap;
};

} // namespace

TEST(GdiFont, RejectsHeightsOutsideTheRange) {
    EXPECT_EQ(GdiFontCreate(0, 0), nullptr);
    EXPECT_EQ(GdiFontCreate(-3, 0), nullptr);
    EXPECT_EQ(GdiFontCreate(GDI_FONT_MAX_HEIGHT + 1, 0), nullptr);
    FontPtr font = Font(GDI_FONT_MAX_HEIGHT);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GdiFontHeight(font.get()), GDI_FONT_MAX_HEIGHT);
}

TEST(GdiFont, MeasuresByGlyphWidthAndHeight) {
    // At the grid height every glyph advances by its used columns plus a gap: H 5+1,
    // i 1+1, l 2+1, space 2+1, e and o 5+1.
    struct Case {
        int32_t height;
        uint32_t flags;
        const char* text;
        int32_t width;
    };
    const Case cases[] = {
        {11, 0, "", 0},
        {11, 0, "Hi", 8},
        {11, 0, "Hello", 24},
        {11, 0, "Hello world", 54},
        {22, 0, "Hi", 16},             // twice the grid: twice the widths
        {16, 0, "Hi", 10},             // 6 cells -> 8 px, 2 cells -> 2 px
        {11, GDI_FONT_BOLD, "Hi", 10}, // one more pixel per character
        {11, GDI_FONT_FIXED, "Hi", 12},
        {11, 0, "a\xC3\xA9", 12}, // U+00E9: one box, as wide as a full glyph
        {11, 0, "\xFF", 6},       // a broken byte is a box of its own
        {11, 0, "\xE2\x82", 12},  // a cut sequence: one box per byte
    };
    for (const Case& c : cases) {
        FontPtr font = Font(c.height, c.flags);
        EXPECT_EQ(Width(font.get(), c.text), c.width) << c.height << " '" << c.text << "'";
    }
}

TEST(GdiFont, FitsWholeCharactersOnly) {
    FontPtr font = Font(11);
    struct Case {
        const char* text;
        int32_t maxWidth;
        size_t bytes;
    };
    const Case cases[] = {
        {"Hello", 15, 3},                                          // H 6, e 12, l 15
        {"Hello", 14, 2},      {"Hello", 100, 5}, {"Hello", 5, 0}, // not even the first
        {"a\xC3\xA9z", 12, 3}, // the two-byte character fits whole
        {"a\xC3\xA9z", 11, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GdiTextFit(font.get(), c.text, strlen(c.text), c.maxWidth), c.bytes) << c.text;
    EXPECT_EQ(GdiCharNext("a\xC3\xA9z", 4, 1), 3u);
    EXPECT_EQ(GdiCharNext("a\xC3\xA9z", 4, 4), 4u);
}

TEST(GdiFont, BreaksLinesAtWordsAndSplitsLongWords) {
    FontPtr font = Font(11);
    // "Hello " is 27 px, "Hello" 24, "Hello wo" 39.
    struct Case {
        const char* text;
        int32_t width;
        bool atSpaces;
        size_t drawn;
        size_t next;
    };
    const Case cases[] = {
        {"Hello world", 100, true, 11, 11}, // fits whole
        {"Hello world", 40, true, 6, 6},    // back to just after the space
        {"Hello world", 27, true, 6, 6},
        {"Hello world", 24, true, 5, 6},    // a space at the cut ends the word already
        {"Hello world", 40, false, 8, 8},   // East Asian: any character boundary
        {"Halvornian", 20, true, 3, 3},     // one long word is split where it overflows
        {"a verylongword", 20, true, 2, 2}, // the space after the first character counts
        {" abcdefgh", 20, true, 3, 3},      // a leading space does not
        {"Hello", 0, true, 1, 1},           // never less than one character
        {"ab\ncd", 100, true, 2, 3},        // a line ends at its line feed
        {"ab   \ncd", 100, true, 5, 6},
        {"Hello  world", 24, true, 5, 7}, // every space before the next line is skipped
        {"a bc de", 21, true, 4, 5},      // "a bc" fits exactly: no need to go back
        {"\n\nx", 100, true, 0, 1},
    };
    for (const Case& c : cases) {
        size_t bytes = strlen(c.text);
        size_t drawn = GdiTextBreak(font.get(), c.text, bytes, c.width, c.atSpaces);
        EXPECT_EQ(drawn, c.drawn) << c.text << " width " << c.width;
        EXPECT_EQ(GdiTextNextLine(c.text, bytes, drawn), c.next) << c.text << " width " << c.width;
    }
}

TEST(GdiFont, WrapsAParagraphIntoLinesThatFit) {
    FontPtr font = Font(13);
    const char* text = "The quick brown fox jumps over the lazy dog and keeps running far away";
    size_t bytes = strlen(text);
    const int32_t width = 90;
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < bytes;) {
        size_t drawn = GdiTextBreak(font.get(), text + pos, bytes - pos, width, true);
        lines.emplace_back(text + pos, drawn);
        pos += GdiTextNextLine(text + pos, bytes - pos, drawn);
    }
    ASSERT_GT(lines.size(), 3u);
    std::string joined;
    for (const std::string& line : lines) {
        // Every line fits without its trailing space and ends at a word boundary.
        std::string trimmed = line.substr(0, line.find_last_not_of(' ') + 1);
        EXPECT_LE(GdiTextWidth(font.get(), trimmed.data(), trimmed.size()), width) << line;
        joined += trimmed + " ";
    }
    joined.pop_back();
    EXPECT_EQ(joined, text);
}

TEST_F(GdiFontTest, DrawsTheGlyphOnItsGrid) {
    FontPtr font = Font(11);
    GdiTextOut(&m_bitmap, font.get(), 2, 0, GDI_TA_LEFT | GDI_TA_TOP, BLACK, nullptr, "Hi", 2);
    const std::vector<std::string> expected = {
        "................", //
        "..#...#.#.......", //
        "..#...#.........", //
        "..#...#.#.......", //
        "..#####.#.......", //
        "..#...#.#.......", //
        "..#...#.#.......", //
        "..#...#.#.......", //
        "................", //
        "................", //
        "................", //
        "................", //
    };
    EXPECT_EQ(Picture(m_bitmap), expected);
}

TEST_F(GdiFontTest, AlignsClipsBoldsAndUnderlines) {
    FontPtr font = Font(11, GDI_FONT_BOLD | GDI_FONT_UNDERLINE);
    // 'l' is two cells wide, advancing 3 plus 1 for bold. Right-aligned on x 15 its pen
    // starts at 11; bottom-aligned on y 12 its line starts at row 1. The clip cuts off
    // column 11.
    OsRect clip = {12, 0, 16, 12};
    GdiTextOut(&m_bitmap, font.get(), 15, 12, GDI_TA_RIGHT | GDI_TA_BOTTOM, BLACK, &clip, "l", 1);
    const std::vector<std::string> expected = {
        "................", //
        "................", //
        "............#...", // bold widens each cell by one; the left one is clipped
        "............#...", //
        "............#...", //
        "............#...", //
        "............#...", //
        "............#...", //
        "............##..", //
        "................", //
        "............###.", // underline under the advance, clipped on the left
        "................", //
    };
    EXPECT_EQ(Picture(m_bitmap), expected);
}
