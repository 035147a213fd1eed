#include <gtest/gtest.h>

#include "base/rtl/str.h"

namespace {

TEST(Char, GetRangeFindsTableIndex) {
    struct Case {
        char16_t c;
        int range;
    };
    const Case cases[] = {
        {0x0000, 0},  {0x001F, 0},  {0x0020, 1},  {0x007E, 1},  {0x007F, -1}, {0x0080, -1},
        {0x00A0, -1}, {0x00A1, 2},  {0x017F, 2},  {0x0180, -1}, {0x0391, 3},  {0x20B5, 4},
        {0x2100, 5},  {0x3000, 6},  {0x3020, -1}, {0x3041, 7},  {0x30FE, 8},  {0x3105, 9},
        {0x3130, -1}, {0x3131, 10}, {0x4E00, 11}, {0x9FA5, 11}, {0x9FA6, -1}, {0xAC00, 12},
        {0xF900, 13}, {0xFF01, 14}, {0xFF64, 14}, {0xFF65, 15}, {0xFFE0, 16}, {0xFFE6, 16},
        {0xFFE7, -1}, {0xFFFF, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharGetRange(c.c), c.range) << std::hex << unsigned(c.c);
}

TEST(Char, CaseFolding) {
    struct Case {
        char16_t c;
        char16_t lower;      // CharToLower
        char16_t lowerAscii; // CharLowerAscii
        char16_t upperAscii; // CharUpperAscii
    };
    const Case cases[] = {
        {u'A', u'a', u'a', u'A'},         {u'Z', u'z', u'z', u'Z'},
        {u'a', u'a', u'a', u'A'},         {u'@', u'@', u'@', u'@'},
        {u'[', u'[', u'[', u'['},         {u'{', u'{', u'{', u'{'},
        {0x00C0, 0x00E0, 0x00C0, 0x00C0}, {0x00D6, 0x00F6, 0x00D6, 0x00D6},
        {0x00D7, 0x00D7, 0x00D7, 0x00D7}, // multiplication sign
        {0x00D8, 0x00D8, 0x00D8, 0x00D8}, {0x00D9, 0x00F9, 0x00D9, 0x00D9},
        {0x00DD, 0x00FD, 0x00DD, 0x00DD}, {0x00DE, 0x00DE, 0x00DE, 0x00DE},
        {0x00E9, 0x00E9, 0x00E9, 0x00E9}, {0x0391, 0x0391, 0x0391, 0x0391},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharToLower(c.c), c.lower) << std::hex << unsigned(c.c);
        EXPECT_EQ(CharLowerAscii(c.c), c.lowerAscii) << std::hex << unsigned(c.c);
        EXPECT_EQ(CharUpperAscii(c.c), c.upperAscii) << std::hex << unsigned(c.c);
    }
}

TEST(Char, IsLetterCoversFilterScripts) {
    struct Case {
        char16_t c;
        bool letter;
    };
    const Case cases[] = {
        {u'A', true},   {u'z', true},   {u'0', false},   {u'_', false},   {0x00BF, false},
        {0x00C0, true}, {0x00D7, true}, {0x017F, true},  {0x0180, false}, {0x0390, false},
        {0x0391, true}, {0x045F, true}, {0x3041, true},  {0x3095, false}, {0x30A1, true},
        {0x3105, true}, {0x3131, true}, {0x4E00, true},  {0x9FA6, false}, {0xAC00, true},
        {0xD7A3, true}, {0xF900, true}, {0xFA6B, false}, {0xFF21, true},  {0xFF3B, false},
        {0xFF41, true}, {0xFF5A, true}, {0xFF5B, false}, {0x3000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharIsLetter(c.c), c.letter) << std::hex << unsigned(c.c);
}

TEST(Char, CjkFlagsOnlyForIdeographs) {
    const uint8_t first[] = {0x55, 0x55, 0x80, 0x55, 0x80, 0x80, 0x80, 0x55};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(CharCjkFlags(char16_t(0x4E00 + i)), first[i]) << i;
    EXPECT_EQ(CharCjkFlags(0x4DFF), 0);
    EXPECT_EQ(CharCjkFlags(0x9FA6), 0);
    EXPECT_EQ(CharCjkFlags(u'A'), 0);
    EXPECT_EQ(CharCjkFlags(0xAC00), 0);
}

} // namespace
