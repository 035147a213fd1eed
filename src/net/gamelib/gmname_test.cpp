#include <gtest/gtest.h>

#include <string>

#include "net/gamelib/gmapi.h"

namespace {

enum Kind { NAME, GUILD, TAG, SINGLE_WORD };

// The admitted ideograph of every mode is U+4E00; U+4E02 is admitted by none.
TEST(GmName, ValidatorsMarkEveryFault) {
    const std::u16string nine(9, u'\u4E00');
    const struct {
        const char* what;
        Kind kind;
        unsigned mode;
        std::u16string src;
        unsigned dstChars;
        std::u16string dst;
        uint32_t failed;
        unsigned vacant;
    } cases[] = {
        {"two capitalised words", NAME, 2, u"Abc Def", 33, u"Abc Def", 0, 12},
        {"lower-case start", NAME, 2, u"abc Def", 33, u"#bc Def", 0x10, 12},
        {"single word", NAME, 2, u"Abcdef", 33, u"Abcdef", 0x08, 13},
        {"single word allowed", SINGLE_WORD, 2, u"Abcdef", 33, u"Abcdef", 0, 13},
        {"two spaces", NAME, 2, u"Abc  Def", 33, u"Abc #Def", 0x10, 11},
        {"trailing space", NAME, 2, u"Abc Def ", 33, u"Abc Def#", 0x10, 11},
        {"empty", NAME, 2, u"", 33, u"", 0x0A, 19},
        {"digit", NAME, 2, u"Abc D3f", 33, u"Abc D#f", 0x20, 12},
        {"capital after capital", NAME, 2, u"AB Cd", 33, u"A# Cd", 0x10, 14},
        {"20 characters", NAME, 2, u"Abcdefghij Klmnopqrs", 33, u"Abcdefghij Klmnopqr#", 0x01, 0},
        {"guild of 31", GUILD, 2, u"Abcdefghijklmno Pqrstuvwxyzabcd", 33,
         u"Abcdefghijklmno Pqrstuvwxyzabcd", 0, 0},
        {"source beyond the copy", NAME, 2, u"Abc Defgh", 5, u"Abc ", 0x01, 14},
        {"8 ideographs", NAME, 0, std::u16string(8, u'\u4E00'), 33, std::u16string(8, u'\u4E00'), 0,
         0},
        {"9 ideographs", NAME, 0, nine, 33, std::u16string(8, u'\u4E00') + u"#", 0x01, 0},
        {"letters after ideographs, digit", NAME, 0, u"\u4E00\u4E00ab1", 33, u"\u4E00\u4E00ab#",
         0x20, 9},
        {"ideograph of another set", NAME, 0, u"\u4E02\u4E00", 33, u"#\u4E00", 0x12, 13},
        {"no ideograph", NAME, 1, u"Abcd", 33, u"Abcd", 0x04, 12},
        {"space in mode 0", NAME, 0, u"\u4E00 \u4E00", 33, u"\u4E00#\u4E00", 0x40, 11},
        {"kana with middle dot", NAME, 3, u"\u30A2\u30FB\u30A4", 33, u"\u30A2\u30FB\u30A4", 0, 10},
        {"trailing middle dot", NAME, 3, u"\u30A2\u30A4\u30FB", 33, u"\u30A2\u30A4#", 0x10, 10},
        {"prolonged mark first", NAME, 3, u"\u30FC\u30A2\u30A4", 33, u"#\u30A2\u30A4", 0x10, 10},
        {"Hangul, space, letters, digit", NAME, 4, u"\uAC00\uB098 Ab1", 33, u"\uAC00\uB098 Ab1", 0,
         13},
        {"no Hangul", NAME, 4, u"Ab", 33, u"Ab", 0x06, 17},
        {"tag of 5", TAG, 2, u"ABCDE", 33, u"ABCD#", 0x01, 0},
        {"tag of capitals", TAG, 2, u"AB", 33, u"AB", 0, 2},
        {"tag with a space", TAG, 2, u"A B", 33, u"A#B", 0x40, 1},
        {"tag of ideographs counts each once", TAG, 0, u"\u4E00\u4E00\u4E00", 33,
         u"\u4E00\u4E00\u4E00", 0, 1},
    };
    for (const auto& c : cases) {
        char16_t dst[40];
        uint32_t failed = 0xDEAD;
        unsigned vacant = 999;
        switch (c.kind) {
        case NAME:
            GmNameValidate(dst, c.src.c_str(), c.dstChars, c.mode, &failed, &vacant);
            break;
        case GUILD:
            GmGuildNameValidate(dst, c.src.c_str(), c.dstChars, c.mode, &failed, &vacant);
            break;
        case TAG:
            GmTagValidate(dst, c.src.c_str(), c.dstChars, c.mode, &failed, &vacant);
            break;
        case SINGLE_WORD:
            GmNameValidateMode(dst, c.src.c_str(), c.dstChars, c.mode, GmNameGetRules(c.mode), 3,
                               19, NAME_CALL_SINGLE_WORD, &failed, &vacant);
            break;
        }
        EXPECT_EQ(std::u16string(dst), c.dst) << c.what;
        EXPECT_EQ(failed, c.failed) << c.what;
        EXPECT_EQ(vacant, c.vacant) << c.what;
    }
}

TEST(GmName, ModesAndLimitsPerTerritory) {
    const struct {
        unsigned territory;
        std::vector<unsigned> modes;
    } cases[] = {{0, {2}},    {1, {4, 2}}, {2, {2}},    {3, {1, 2}},
                 {4, {3, 2}}, {5, {0, 2}}, {6, {0, 2}}, {9, {2}}};
    for (const auto& c : cases) {
        unsigned count = 0;
        const unsigned* modes = GmNameGetModes(c.territory, &count);
        EXPECT_EQ(std::vector<unsigned>(modes, modes + count), c.modes) << c.territory;
        modes = GmTagGetModes(c.territory, &count);
        EXPECT_EQ(std::vector<unsigned>(modes, modes + count), std::vector<unsigned>{c.modes[0]});
    }
    unsigned low = 0;
    unsigned high = 0;
    GmGuildNameGetLength(4, &low, &high);
    EXPECT_EQ(low * 100 + high, 331u);
    GmNameGetLength(0, &low, &high);
    EXPECT_EQ(low * 100 + high, 416u);
    GmTagGetLength(3, &low, &high);
    EXPECT_EQ(low * 100 + high, 204u);
    GmNameGetLength(5, &low, &high);
    EXPECT_EQ(low * 100 + high, 0u) << "no such mode";
    EXPECT_EQ(GmNameGetRules(2), 0x3Bu);
    EXPECT_EQ(GmNameGetRules(5), 0u);
    EXPECT_EQ(GmTagGetRules(4), 0x73u);
}

using GmNameDeathTest = ::testing::Test;

TEST(GmNameDeathTest, CallerFaultsAreFatal) {
    char16_t dst[8];
    uint32_t failed;
    unsigned vacant;
    EXPECT_DEATH(GmNameValidate(dst, u"Ab", 8, 5, &failed, &vacant), "nameMode < NAME_MODES");
    EXPECT_DEATH(GmNameValidate(nullptr, u"Ab", 8, 2, &failed, &vacant), "Assertion: dst");
    EXPECT_DEATH(GmNameValidate(dst, u"Ab", 8, 2, nullptr, &vacant), "failedRuleFlags");
    EXPECT_DEATH(GmNameValidateMode(dst, u"Ab", 8, 2, 0x03, 3, 19, 0, &failed, &vacant),
                 "requiredRules");
}

TEST(GmName, NormalizeJoinsCapitalisedWords) {
    const struct {
        std::u16string in;
        std::u16string out;
        unsigned result;
    } cases[] = {
        {u"  aBC   dEF  ", u"Abc Def", 0},
        {u"\tx\r\ny\v", u"X Y", 0},
        {u" a ", u"A", 27},
        {u"   ", u"", 27},
        {u"\u00E9t\u00C9", u"\u00E9t\u00C9", 0},
    };
    for (const auto& c : cases) {
        std::u16string name = c.in;
        EXPECT_EQ(GmNameNormalize(name.data()), c.result) << std::string(c.in.begin(), c.in.end());
        EXPECT_EQ(std::u16string(name.c_str()), c.out);
    }
}

TEST(GmName, EmailPattern) {
    const struct {
        std::u16string src;
        unsigned flags;
        unsigned dstChars;
        std::u16string dst;
        unsigned result;
    } cases[] = {
        {u"ab@cd.ef", 0, 64, u"ab@cd.ef", 0},
        {u"ab@cd", 0, 64, u"ab@cd", 27},
        {u"ab@cd", EMAIL_FLAG_NO_DOMAIN_DOT, 64, u"ab@cd", 0},
        {u"abcd", EMAIL_FLAG_NO_DOMAIN_DOT, 64, u"abcd", 27},
        {u"a..b@c.d", 0, 64, u"a.#b@c.d", 28},
        {u"Ab@c.d", 0, 64, u"#b@c.d", 28},
        {u"@b.c", 0, 64, u"@b.c", 27},
        {u"a@b@c.d", 0, 64, u"a@b#c.d", 28},
        {u"a@.b", 0, 64, u"a@#b", 28},
        {u"a@b.c.", 0, 64, u"a@b.c#", 28},
        {u"a+b@c+d.e", 0, 64, u"a+b@c#d.e", 28},
        {u"a;b\\c.d", EMAIL_FLAG_BACKSLASH, 64, u"a;b\\c.d", 0},
        {u"a;b@c.d", 0, 64, u"a#b@c.d", 28},
        {u"\u00E9@c.d", 0, 64, u"#@c.d", 28},
        {u"abcdef@g.h", 0, 5, u"abcd", 30},
    };
    for (const auto& c : cases) {
        char16_t dst[64];
        EXPECT_EQ(GmNameValidateEmail(dst, c.src.c_str(), c.dstChars, c.flags), c.result)
            << std::string(c.src.begin(), c.src.end());
        EXPECT_EQ(std::u16string(dst), c.dst) << std::string(c.src.begin(), c.src.end());
    }
}

TEST(GmName, ChatTextPerTerritory) {
    const struct {
        const char* what;
        std::u16string src;
        unsigned territory;
        int unrestricted;
        unsigned dstChars;
        std::u16string dst;
        uint32_t failed;
    } cases[] = {
        {"Hangul in territory 0", u"hi \uAC00", 0, 0, 64, u"hi #", 0x08},
        {"Hangul in territory 1", u"hi \uAC00", 1, 0, 64, u"hi \uAC00", 0},
        {"territory 9 reads as 0", u"\uAC00", 9, 0, 64, u"#", 0x08},
        {"control character", u"a\x01z", 1, 0, 64, u"a#z", 0x02},
        {"outside every range", u"a\uFFFF", 1, 1, 64, u"a#", 0x02},
        {"ideograph of the territory's set", u"\u4E02", 5, 0, 64, u"\u4E02", 0},
        {"ideograph of another set", u"\u4E02", 3, 0, 64, u"#", 0x08},
        {"unrestricted", u"\uAC00\u9000", 0, 1, 64, u"\uAC00\u9000", 0},
        {"cut to the capacity", u"abcdef", 0, 0, 4, u"abc", 0x01},
    };
    for (const auto& c : cases) {
        char16_t dst[64];
        uint32_t failed = 0xDEAD;
        const unsigned result = GmChatTextValidate(dst, c.src.c_str(), c.dstChars, c.territory,
                                                   c.unrestricted, &failed);
        EXPECT_EQ(std::u16string(dst), c.dst) << c.what;
        EXPECT_EQ(failed, c.failed) << c.what;
        EXPECT_EQ(result, c.failed ? 138u : 0u) << c.what;
    }
}

} // namespace
