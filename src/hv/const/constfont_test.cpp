/*
 * Checks the text-style, font and string-file tables against fixed samples and against rules that
 * hold across whole tables, such as ids that may not repeat. Archive paths are turned back into
 * numeric ids before they are compared, so the tests do not depend on how a path is spelled. Each
 * test ends with a death test that passes the first index past its table and expects the assertion
 * text.
 */
#include "hv/const/constfont.h"
#include "hv/const/consttxt.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/file/fileapi.h"

TEST(ConstFont, TextStylesAreTheFifteenRowsWithTheirColoursAndNames) {
    struct Case {
        unsigned row, font, flags, red, green, blue;
        const char16_t* name;
    };
    // Rows 4, 5 and 12 are not compared here. Row 12 is touched below through the two accessors.
    const Case cases[] = {
        {0, 0, 0, 240, 240, 240, u"Body"},
        {1, 1, 0, 255, 255, 255, u"Emphasis"},
        {2, 0, 0, 180, 180, 180, u"Deemphasis"},
        {3, 0, 66, 255, 234, 184, u""},
        {6, 2, 64, 255, 241, 215, u""},
        {7, 3, 64, 255, 245, 223, u"Header1"},
        {8, 4, 64, 255, 234, 184, u"Header2"},
        {9, 6, 16, 235, 215, 160, u"BannerSub"},
        {10, 7, 16, 255, 235, 180, u""},
        {11, 5, 64, 240, 240, 240, u""},
        {13, 3, 0, 0, 10, 32, u""},
        {14, 4, 0, 0, 21, 71, u""},
    };
    for (const Case& c : cases) {
        const ConstTextStyleRow* row = ConstTextStyleGet(c.row);
        EXPECT_EQ(row->index, c.row);
        EXPECT_EQ(row->font, c.font) << "style " << c.row;
        EXPECT_EQ(row->flags, c.flags) << "style " << c.row;
        // The channels are packed into one number so that a wrong colour gives a single failure:
        // 255, 234, 184 becomes 16771768. Channels below 256 cannot overlap.
        EXPECT_EQ(row->red * 65536 + row->green * 256 + row->blue,
                  c.red * 65536 + c.green * 256 + c.blue)
            << "style " << c.row;
        EXPECT_EQ(std::u16string(row->name), std::u16string(c.name)) << "style " << c.row;
    }
    // Pointers are compared, so both accessors must return the very same row and not an equal
    // copy.
    EXPECT_EQ(ConstTxtStyleGet(12), ConstTextStyleGet(12));
    // The expected text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(ConstTextStyleGet(15), "index < arrsize\\(s_textStyle\\)");
}

TEST(ConstFont, EveryFontRowIsRegistrableAndNamesDistinctArchiveFiles) {
    // Both sets live outside the loop, so repeats are caught between fonts as well as within one.
    std::set<uint32_t> ids;
    std::set<unsigned> keys;
    for (unsigned i = 0; i < CONST_FONTS; ++i) {
        const ConstFontRow* row = ConstFontGet(i);
        EXPECT_GT(row->extentY, 0u) << "font " << i;
        EXPECT_LT(row->index, CONST_FONT_INDICES);
        // Set 0, level 1, index 0 gives key 16, and set 1, level 0, index 0 gives 256. The keys
        // stay distinct as long as level and index are below 16.
        EXPECT_TRUE(keys.insert((row->fontSet * 16 + row->level) * 16 + row->index).second)
            << "font " << i << " repeats its set, level and index";
        // The first slot must be filled, while later slots may be null and are passed over.
        EXPECT_NE(row->files[0], nullptr) << "font " << i;
        for (const char16_t* file : row->files) {
            if (!file)
                continue;
            const uint32_t id = ExtractArchiveFileId(file);
            EXPECT_NE(id, 0u);
            EXPECT_TRUE(ids.insert(id).second) << "file id " << id << " named twice";
        }
    }
    // Every text style's font exists at level 0 of the first set.
    for (unsigned s = 0; s < CONST_TEXT_STYLES; ++s)
        EXPECT_LT(ConstTextStyleGet(s)->font, CONST_FONT_INDICES);
    const ConstFontRow* body = ConstFontGet(0);
    EXPECT_EQ(body->extentX, 14u);
    EXPECT_EQ(body->extentY, 12u);
    EXPECT_EQ(ConstFontGet(8)->level, 1u); // a larger level draws larger
    // Level 1 scales by 5 / 4, so a base height of 12 becomes 15.
    EXPECT_GT(ConstFontGet(8)->extentY, body->extentY);
    const uint32_t(*ranges)[2] = ConstFontGetRanges();
    const uint32_t first[4][2] = {{33, 127}, {161, 255}, {256, 384}, {913, 1120}};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(ranges[i][0], first[i][0]);
        EXPECT_EQ(ranges[i][1], first[i][1]);
    }
    // The slots after the first four are checked for order alone, not for their exact bounds.
    for (unsigned i = 0; i < CONST_FONT_FILES; ++i)
        EXPECT_LE(ranges[i][0], ranges[i][1]);
    EXPECT_DEATH(ConstFontGet(120), "index < arrsize\\(s_font\\)");
}

TEST(ConstTxt, StringFilesOfEachLanguageAreArchivePaths) {
    struct Case {
        unsigned language;
        uint32_t first;
    };
    // Languages 3, 4 and 7 are not sampled, and 11 to 16 have no files and are checked further
    // down.
    const Case cases[] = {{0, 13230},  {1, 13231},  {17, 13232}, {2, 92072},  {5, 92075},
                          {6, 155909}, {8, 155911}, {9, 276723}, {10, 286239}};
    std::set<uint32_t> ids;
    for (const Case& c : cases) {
        const char16_t* const* files = ConstTextGetFileIds(c.language);
        EXPECT_EQ(ExtractArchiveFileId(files[0]), c.first) << "language " << c.language;
        for (unsigned f = 0; f < CONST_TEXT_FILES; ++f) {
            // ASSERT leaves the test at a null entry, before the next line would turn it into an
            // id.
            ASSERT_NE(files[f], nullptr);
            EXPECT_TRUE(ids.insert(ExtractArchiveFileId(files[f])).second)
                << "language " << c.language << " file " << f << " shares its id";
        }
    }
    EXPECT_EQ(ExtractArchiveFileId(ConstTextGetFileIds(9)[1]), 276724u); // a run of ids
    // A language without files still returns an array, whose first entry is null.
    for (unsigned language = 11; language <= 16; ++language)
        EXPECT_EQ(ConstTextGetFileIds(language)[0], nullptr);
    EXPECT_DEATH(ConstTextGetFileIds(18), "index < arrsize\\(s_fileId\\)");
}
