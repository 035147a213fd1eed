#include "base/rtl/str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/exeheap.h"
#include "base/rtl/strtest.h"

namespace {

std::u16string Wide(const char16_t* s) {
    return s ? std::u16string(s) : std::u16string(u"<null>");
}

TEST(Str, LengthsAndBytes) {
    EXPECT_EQ(StrLen(u""), 0u);
    EXPECT_EQ(StrLen(u"abc"), 3u);
    EXPECT_EQ(StrLenA("abcd"), 4u);
    EXPECT_EQ(StrBytes(u"abc"), 8u);
    EXPECT_EQ(StrBytesA("abc"), 4u);
}

TEST(Str, CopyCutsAndTerminates) {
    struct Case {
        unsigned capacity;
        const char* expected; // null: the buffer stays untouched
        unsigned copyAResult;
    };
    const Case cases[] = {
        {0, nullptr, 0}, // capacity 0 writes nothing at all
        {1, "", 1},      // only the terminator
        {3, "ab", 1},    // cut: the source filled the buffer
        {6, "abcde", 1}, // exact fit
        {8, "abcde", 3},
    };
    for (const Case& c : cases) {
        char narrow[8];
        std::memset(narrow, '#', sizeof(narrow));
        EXPECT_EQ(StrCopyA(narrow, "abcde", c.capacity), c.copyAResult) << c.capacity;
        char16_t wide[8];
        std::fill(wide, wide + 8, u'#');
        StrCopy(wide, u"abcde", c.capacity);
        char16_t counted[8];
        std::fill(counted, counted + 8, u'#');
        const unsigned copied = StrCopyLen(counted, u"abcde", c.capacity);
        if (!c.expected) {
            EXPECT_EQ(narrow[0], '#');
            EXPECT_EQ(wide[0], u'#');
            EXPECT_EQ(copied, 0u);
            continue;
        }
        EXPECT_STREQ(narrow, c.expected) << c.capacity;
        EXPECT_EQ(Narrow(wide), c.expected) << c.capacity;
        EXPECT_EQ(Narrow(counted), c.expected) << c.capacity;
        EXPECT_EQ(copied, std::strlen(c.expected));
    }
}

TEST(Str, LowerCopyReturnsTerminator) {
    char16_t buf[8];
    char16_t* end = StrLowerCopy(buf, u"AbC-Z\u00C0", 8);
    EXPECT_EQ(Wide(buf), u"abc-z\u00C0"); // only A-Z fold
    EXPECT_EQ(end, buf + 6);
    EXPECT_EQ(*end, 0);
    end = StrLowerCopy(buf, u"ABCDEF", 3);
    EXPECT_EQ(Wide(buf), u"ab");
    EXPECT_EQ(end, buf + 2);
    EXPECT_EQ(StrLowerCopy(buf, u"A", 0), nullptr);

    char16_t text[] = u"HELLO";
    StrLower(text, 3);
    EXPECT_EQ(Wide(text), u"heLLO"); // at most n - 1 chars
}

TEST(Str, CatAppendsWithinCapacity) {
    struct Case {
        const char* start;
        const char* append;
        unsigned capacity;
        const char* expected;
    };
    const Case cases[] = {
        {"ab", "cd", 8, "abcd"},
        {"ab", "cdefgh", 5, "abcd"},
        {"abcd", "x", 5, "abcd"},
        {"", "xyz", 2, "x"},
    };
    for (const Case& c : cases) {
        char narrow[16] = {};
        std::strcpy(narrow, c.start);
        StrCatA(narrow, c.append, c.capacity);
        EXPECT_STREQ(narrow, c.expected);
        char16_t wide[16] = {};
        Widen(c.start, wide);
        char16_t append[16] = {};
        Widen(c.append, append);
        StrCat(wide, append, c.capacity);
        EXPECT_EQ(Narrow(wide), c.expected);
    }

    // A destination without a terminator inside its capacity is cut and terminated.
    char unterminated[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    StrCatA(unterminated, "x", 4);
    EXPECT_STREQ(unterminated, "abc");
}

TEST(Str, DupCopiesThroughHeap) {
    char16_t* wide = StrDup(u"copy");
    EXPECT_EQ(Wide(wide), u"copy");
    EXPECT_EQ(MemSize(wide), 10u);
    EXPECT_STREQ(MemGetFile(wide), "str.cpp");
    EXPECT_EQ(MemGetLine(wide), 252);
    MemFree(wide);
    char* narrow = StrDupA("");
    EXPECT_STREQ(narrow, "");
    MemFree(narrow);
}

TEST(Str, CompareOrders) {
    struct Case {
        const char* a;
        const char* b;
        unsigned n;
        int cmp, cmpA, cmpI, cmpIA;
    };
    const Case cases[] = {
        {"abc", "abc", STR_ALL, 0, 0, 0, 0},
        {"abc", "abd", STR_ALL, -1, -1, -1, -1},
        {"abd", "abc", STR_ALL, 1, 1, 1, 1},
        {"ab", "abc", STR_ALL, -1, -1, -1, -1},
        {"abc", "ABC", STR_ALL, 1, 1, 0, 0},
        {"abX", "abY", 2, 0, 0, 0, 0},
        {"a", "b", 0, 0, 0, 0, 0},
        {"_", "A", STR_ALL, 1, 1, -1, -1},        // folding is to lower case
        {"\xC3\xA9", "A", STR_ALL, 1, -1, 1, -1}, // 8-bit chars compare signed
        {"a\0x", "a\0y", STR_ALL, 0, 0, 0, 0},    // stops after equal terminators
    };
    for (const Case& c : cases) {
        char16_t a[8] = {}, b[8] = {};
        // Widen byte by byte so the wide comparison sees the same code units.
        for (int i = 0; c.a[i]; ++i)
            a[i] = char16_t(uint8_t(c.a[i]));
        for (int i = 0; c.b[i]; ++i)
            b[i] = char16_t(uint8_t(c.b[i]));
        EXPECT_EQ(StrCmp(a, b, c.n), c.cmp) << c.a << " " << c.b;
        EXPECT_EQ(StrCmpA(c.a, c.b, c.n), c.cmpA) << c.a << " " << c.b;
        EXPECT_EQ(StrCmpI(a, b, c.n), c.cmpI) << c.a << " " << c.b;
        EXPECT_EQ(StrCmpIA(c.a, c.b, c.n), c.cmpIA) << c.a << " " << c.b;
    }
    EXPECT_EQ(StrCmpA("\x80", "A"), -1);
    EXPECT_EQ(StrCmp(u"\u0080", u"A"), 1);
}

TEST(Str, SearchFindsPositions) {
    const char16_t* text = u"a/b/c";
    EXPECT_EQ(StrChr(text, u'/'), text + 1);
    EXPECT_EQ(StrChr(text, u'c', 4), nullptr); // beyond n chars
    EXPECT_EQ(StrChr(text, u'\0'), text + 5);  // the terminator matches 0
    EXPECT_EQ(StrChr(text, u'x'), nullptr);
    EXPECT_EQ(StrRChr(text, u'/'), text + 3);
    EXPECT_EQ(StrRChr(u"", u'\0'), nullptr);
    EXPECT_EQ(StrRChr(text, u'\0'), nullptr);

    const char* narrow = "Hello World";
    EXPECT_EQ(StrChrA(narrow, 'o'), narrow + 4);
    EXPECT_EQ(StrRChrA(narrow, 'o'), narrow + 7);
    EXPECT_EQ(StrStrA(narrow, "World"), narrow + 6);
    EXPECT_EQ(StrStrA(narrow, "world"), nullptr);
    EXPECT_EQ(StrStrIA(narrow, "wORLD"), narrow + 6);
    EXPECT_EQ(StrStrA(narrow, ""), narrow);
    EXPECT_EQ(StrStrA("ab", "abc"), nullptr);

    const char16_t* wide = u"Path\\File.DAT";
    EXPECT_EQ(StrStr(wide, u".DAT"), wide + 9);
    EXPECT_EQ(StrStrI(wide, u"file.dat"), wide + 5);
    EXPECT_EQ(StrStr(wide, u"file"), nullptr);
    EXPECT_EQ(StrStr(wide, u""), wide);
}

TEST(Str, TokenSplitsAndQuotes) {
    struct Case {
        const char16_t* text;
        const char16_t* separators;
        std::vector<std::u16string> tokens; // then false
    };
    const Case cases[] = {
        {u" a,b", u" ,", {u"a", u"b"}},
        {u"\"x y\" z", u" \"", {u"x y", u"z"}},
        {u"\"\"", u" \"", {u""}},
        {u"", u" ", {}},
        {u"   ", u" ", {}},
        {u"\"open quote", u" \"", {u"open quote"}},
        {u"a\"b c\"", u" \"", {u"a", u"b c"}},        // the quote ends an unquoted token
        {u"'x y'", u" ", {u"'x", u"y'"}},             // only the double quote groups
        {u"\"a,b\",c", u",", {u"\"a", u"b\"", u"c"}}, // the quote groups only when it separates
    };
    for (const Case& c : cases) {
        const char16_t* cursor = c.text;
        for (const std::u16string& expected : c.tokens) {
            char16_t token[32];
            ASSERT_TRUE(StrToken(&cursor, token, 32, c.separators)) << Narrow(c.text);
            EXPECT_EQ(Wide(token), expected) << Narrow(c.text);
        }
        char16_t token[32];
        EXPECT_FALSE(StrToken(&cursor, token, 32, c.separators)) << Narrow(c.text);
    }
}

TEST(Str, TokenCutConsumesRest) {
    const char16_t* cursor = u"abcdef gh";
    char16_t token[4];
    ASSERT_TRUE(StrToken(&cursor, token, 4, u" "));
    EXPECT_EQ(Wide(token), u"abc");
    ASSERT_TRUE(StrToken(&cursor, token, 4, u" "));
    EXPECT_EQ(Wide(token), u"gh");
}

TEST(StrDeathTest, TokenIntoNoRoomAsserts) {
    const char16_t* cursor = u"abc";
    char16_t token[1];
    EXPECT_EXIT(StrToken(&cursor, token, 0, u" "), ::testing::ExitedWithCode(1), "offset < chars");
}

TEST(Str, TokenToArrayAppendsTerminator) {
    const char16_t* cursor = u"-name=\"a b\"";
    TArray<char16_t> array;
    ASSERT_TRUE(StrTokenToArray(&cursor, &array, u" \"-/=:+"));
    EXPECT_EQ(ArrayText(array), u"name");
    EXPECT_EQ(array.Count(), 5u);
    EXPECT_EQ(*cursor, u'='); // the char that ended the name stays under the cursor
    ++cursor;
    array.Clear();
    ASSERT_TRUE(StrTokenToArray(&cursor, &array, u" \"-/=:+"));
    EXPECT_EQ(ArrayText(array), u"a b");
    array.Clear();
    EXPECT_FALSE(StrTokenToArray(&cursor, &array, u" \""));
    EXPECT_EQ(array.Count(), 1u);
}

TEST(StrDeathTest, TokenToArrayNeedsEmptyArray) {
    const char16_t* cursor = u"abc";
    TArray<char16_t> array;
    array.Add(u'x');
    EXPECT_EXIT(StrTokenToArray(&cursor, &array, u" "), ::testing::ExitedWithCode(1),
                "!destArray->Count\\(\\)");
}

TEST(Str, NumbersFollowCRules) {
    struct Case {
        const char* text;
        unsigned base;
        int32_t asInt;
        uint32_t asUnsigned;
        int consumed;
    };
    const Case cases[] = {
        {"123", 10, 123, 123, 3},
        {"  -42x", 10, -42, uint32_t(-42), 5},
        {"+7", 10, 7, 7, 2},
        {"0x1F", 0, 31, 31, 4},
        {"0x1F", 16, 31, 31, 4},
        {"1F", 16, 31, 31, 2},
        {"017", 0, 15, 15, 3},
        {"0x", 0, 0, 0, 1}, // the 0 is the number, the x is left
        {"0xg", 16, 0, 0, 1},
        {"abc", 10, 0, 0, 0}, // no number: the end is the text itself
        {"", 10, 0, 0, 0},
        {"-", 10, 0, 0, 0},
        {"2147483647", 10, INT32_MAX, 2147483647u, 10},
        {"2147483648", 10, INT32_MAX, 2147483648u, 10},
        {"-2147483648", 10, INT32_MIN, 2147483648u, 11},
        {"-2147483649", 10, INT32_MIN, 2147483647u, 11},
        {"4294967295", 10, INT32_MAX, 0xFFFFFFFFu, 10},
        {"99999999999", 10, INT32_MAX, 0xFFFFFFFFu, 11},
        {"-99999999999", 10, INT32_MIN, 0xFFFFFFFFu, 12},
        {"zz", 36, 1295, 1295, 2},
        {"101", 2, 5, 5, 3},
        {"12", 1, 0, 0, 0}, // no such base
        {"12", 37, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(StrToIntA(c.text, &end, c.base), c.asInt) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
        EXPECT_EQ(StrToUnsignedA(c.text, &end, c.base), c.asUnsigned) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
        char16_t wide[32] = {};
        Widen(c.text, wide);
        const char16_t* wideEnd = nullptr;
        EXPECT_EQ(StrToInt(wide, &wideEnd, c.base), c.asInt) << c.text;
        EXPECT_EQ(wideEnd - wide, c.consumed) << c.text;
        EXPECT_EQ(StrToUnsigned(wide, nullptr, c.base), c.asUnsigned) << c.text;
    }
}

TEST(Str, FloatRoundsToSingle) {
    const char* end = nullptr;
    EXPECT_EQ(StrToFloatA("0.1xyz", &end), 0.1f);
    EXPECT_STREQ(end, "xyz");
    EXPECT_EQ(StrToFloatA("  -2.5e3", nullptr), -2500.0f);
    EXPECT_EQ(StrToFloatA("junk", &end), 0.0f);
    EXPECT_STREQ(end, "junk");
}

TEST(Str, HexDigit) {
    EXPECT_EQ(StrHexDigit(0), u'0');
    EXPECT_EQ(StrHexDigit(10), u'A');
    EXPECT_EQ(StrHexDigit(0x1F), u'F');
}

TEST(Str, ToUtf8NeverSplitsSequences) {
    struct Case {
        const char16_t* text;
        unsigned capacity;
        const char* expected;
    };
    const Case cases[] = {
        {u"a\u00E9\u20AC", 16, "a\xC3\xA9\xE2\x82\xAC"},
        {u"\u20AC", 3, ""}, // 3 bytes plus the terminator's do not fit
        {u"\u20AC", 4, "\xE2\x82\xAC"},
        {u"a\u00E9", 3, "a"},
        {u"\u007F\u0080\u07FF\u0800", 16, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
        {u"\xD83D\xDE00", 16, "\xED\xA0\xBD\xED\xB8\x80"}, // units are encoded one by one
    };
    for (const Case& c : cases) {
        char buf[16];
        std::memset(buf, '#', sizeof(buf));
        EXPECT_EQ(StrToUtf8(buf, c.text, c.capacity), std::strlen(c.expected));
        EXPECT_STREQ(buf, c.expected);
    }
    char untouched = '#';
    EXPECT_EQ(StrToUtf8(&untouched, u"a", 0), 0u);
    EXPECT_EQ(untouched, '#');

    EXPECT_EQ(StrUtf8Bytes(u"a\u00E9\u20AC", STR_ALL), 7u);
    EXPECT_EQ(StrUtf8Bytes(u"a\u00E9\u20AC", 2), 4u);
    EXPECT_EQ(StrUtf8Bytes(u"abc", 0), 1u);
}

TEST(Str, FromUtf8DecodesSixteenBitUnits) {
    struct Case {
        const char* bytes;
        unsigned capacity;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"\xC3\xA9", 8, u"\u00E9"},
        {"\xF0\x9F\x98\x80", 8, u""},   // beyond 16 bits vanishes
        {"\xE2\x28\xA1", 8, u"\u00A1"}, // the 0x28 is consumed and adds nothing
        {"a\xE2\x82\xAC"
         "b",
         8, u"a\u20ACb"},
        {"\x80\xBFz", 8, u"z"}, // stray continuation bytes are skipped
        {"ab\xC3", 8, u"ab"},   // the terminator ends a sequence
        {"\xE2\x82", 8, u""},
        {"abcdef", 4, u"abc"},
    };
    for (const Case& c : cases) {
        char16_t buf[8];
        const unsigned written = StrFromUtf8(buf, c.bytes, c.capacity);
        EXPECT_EQ(Wide(buf), c.expected) << c.bytes;
        EXPECT_EQ(written, StrLen(c.expected)) << c.bytes;
    }
    char16_t untouched = u'#';
    EXPECT_EQ(StrFromUtf8(&untouched, "a", 0), 0u);
    EXPECT_EQ(untouched, u'#');
}

TEST(Str, HashesMatchKeys) {
    // Reference values computed independently from the hash's definition.
    EXPECT_EQ(StrHash(u"ABC"), 0x34EA7428u);
    EXPECT_EQ(StrHash(u""), 0x325D1EAEu);
    EXPECT_EQ(StrHashA("Hv.dat"), 0x3859E205u);
    EXPECT_EQ(StrHashA("A\xE9"), 0x93D02C2Eu); // 0xE9 enters sign-extended
    EXPECT_EQ(StrHash(u"A\u00E9"), 0x7282532Eu);

    EXPECT_EQ(StrHashI(u"abc"), StrHash(u"ABC"));
    EXPECT_EQ(StrHashI(u"aBc"), StrHashI(u"AbC"));
    EXPECT_EQ(StrHashA("ABC"), StrHash(u"ABC"));
    EXPECT_NE(StrHash(u"abc"), StrHash(u"ABC"));
    EXPECT_EQ(StrHash(u"ABCDEF", 3), StrHash(u"ABC"));
    EXPECT_EQ(StrHashI(u"\u00E9"), StrHash(u"\u00E9")); // only a-z fold
}

} // namespace
