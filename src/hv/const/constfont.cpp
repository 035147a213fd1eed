#include "hv/const/constfont.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// The last five slots cover the East Asian scripts: kana and CJK punctuation, the unified
// ideographs, Hangul syllables, Hangul jamo and the full-width forms.
const uint32_t s_fontRanges[CONST_FONT_FILES][2] = {
    {33, 127},        {161, 255},       {256, 384},       {913, 1120},      {0x3000, 0x30FF},
    {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0x1100, 0x11FF}, {0xFF00, 0xFFEF},
};

// Cell extents of the eight font indices at scale level 0; level n is (4 + n) / 4 of them.
const uint32_t s_fontExtents[CONST_FONT_INDICES][2] = {
    {14, 12}, {14, 12}, {16, 14}, {20, 18}, {18, 16}, {12, 10}, {24, 22}, {28, 26},
};

const ConstTextStyleRow s_textStyle[CONST_TEXT_STYLES] = {
    {0, 0, 0, 240, 240, 240, u"Body"},
    {1, 1, 0, 255, 255, 255, u"Emphasis"},
    {2, 0, 0, 180, 180, 180, u"Deemphasis"},
    {3, 0, 66, 255, 234, 184, u""},
    {4, 0, 66, 160, 160, 160, u""},
    {5, 0, 66, 255, 245, 223, u""},
    {6, 2, 64, 255, 241, 215, u""},
    {7, 3, 64, 255, 245, 223, u"Header1"},
    {8, 4, 64, 255, 234, 184, u"Header2"},
    {9, 6, 16, 235, 215, 160, u"BannerSub"},
    {10, 7, 16, 255, 235, 180, u""},
    {11, 5, 64, 240, 240, 240, u""},
    {12, 0, 0, 15, 15, 15, u""},
    {13, 3, 0, 0, 10, 32, u""},
    {14, 4, 0, 0, 21, 71, u""},
};

struct FontTable {
    ConstFontRow rows[CONST_FONTS];
    char16_t paths[CONST_FONTS][CONST_FONT_FILES][FILE_ID_PATH_CHARS];
};

// Built on first use: the rows point into the path store beside them.
FontTable* BuildFontTable() {
    static FontTable table;
    for (unsigned row = 0; row < CONST_FONTS; ++row) {
        ConstFontRow& font = table.rows[row];
        const unsigned index = ConstFontRowIndex(row);
        const unsigned level = ConstFontRowLevel(row);
        font = {ConstFontRowSet(row),
                level,
                index,
                0,
                s_fontExtents[index][0] * (4 + level) / 4,
                s_fontExtents[index][1] * (4 + level) / 4,
                {}};
        for (unsigned slot = 0; slot < CONST_FONT_FILES; ++slot) {
            const uint32_t id = ConstFontFileId(row, slot);
            if (!id)
                continue;
            FileIdToPath(id, table.paths[row][slot]);
            font.files[slot] = table.paths[row][slot];
        }
    }
    return &table;
}

} // namespace

const ConstFontRow* ConstFontGet(unsigned index) {
    ASSERTMSG(index < CONST_FONTS, "index < arrsize(s_font)");
    static FontTable* table = BuildFontTable();
    return &table->rows[index];
}

const uint32_t (*ConstFontGetRanges())[2] {
    return s_fontRanges;
}

const ConstTextStyleRow* ConstTextStyleGet(unsigned index) {
    ASSERTMSG(index < CONST_TEXT_STYLES, "index < arrsize(s_textStyle)");
    return &s_textStyle[index];
}

const ConstTextStyleRow* ConstTxtStyleGet(unsigned index) {
    return ConstTextStyleGet(index);
}
