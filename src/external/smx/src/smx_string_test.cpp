/*
 * Checks the string helpers through their results: a table drives the four byte-string
 * comparisons, and a second test runs copies, searches and moves on small buffers. Comparisons are
 * reduced to their sign, because the helpers return a byte difference and not a fixed -1 or 1. The
 * duplicate comes from the library's pool and goes back there.
 */
#include "external/smx/src/smx_string.h"

#include "external/smx/src/smx_memory.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Smx;

TEST(SmxString, ComparisonsFoldOnlyAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        size_t n;
        int cmp, ncmp, icmp, nicmp; // signs
    };
    // The columns after n follow the order cmp, ncmp, icmp, nicmp. "abcd" against "abce" with n =
    // 3 differs only for the two unbounded calls.
    const Case cases[] = {
        {"abc", "abc", 3, 0, 0, 0, 0},       {"ABC", "abc", 3, -1, -1, 0, 0},
        {"abcd", "abce", 3, -1, 0, -1, 0},   {"ab", "abc", 5, -1, -1, -1, -1},
        {"\xC4", "\xE4", 1, -1, -1, -1, -1}, // no folding beyond A..Z
        {"[", "{", 1, -1, -1, -1, -1},
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(FmStrcmp(c.a, c.b)), c.cmp) << c.a << " " << c.b;
        EXPECT_EQ(sign(FmStrncmp(c.a, c.b, c.n)), c.ncmp) << c.a << " " << c.b;
        EXPECT_EQ(sign(FmStricmp(c.a, c.b)), c.icmp) << c.a << " " << c.b;
        EXPECT_EQ(sign(FmStrnicmp(c.a, c.b, c.n)), c.nicmp) << c.a << " " << c.b;
    }
    EXPECT_EQ(FmWcsnicmp(u"HTTP://x", u"http://y", 7), 0);
    // The strings first differ at index 7, 'x' against 'y', so a limit of 7 misses it and 8 finds
    // it.
    EXPECT_NE(FmWcsnicmp(u"HTTP://x", u"http://y", 8), 0);
}

TEST(SmxString, CopiesAndSearches) {
    char buffer[16];
    // The 'z' filler makes a byte that was wrongly written or padded visible.
    std::memset(buffer, 'z', sizeof(buffer));
    FmStrncpy(buffer, "abcdef", 3);
    EXPECT_EQ(std::string(buffer, 4), "abcz") << "strncpy forced a terminator";
    FmStrncpy(buffer, "ab", 8);
    EXPECT_EQ(std::string(buffer, 4), std::string("ab\0z", 4))
        << "strncpy padded past the terminator";
    FmStrcpy(buffer, "one");
    FmStrncat(buffer, "twothree", 3);
    EXPECT_STREQ(buffer, "onetwo");
    FmStrcat(buffer, "!");
    EXPECT_STREQ(buffer, "onetwo!");
    const char* text = "icy-metaint: 8192";
    EXPECT_EQ(FmStrstr(text, "metaint"), text + 4);
    EXPECT_EQ(FmStrstr(text, ""), text);
    EXPECT_EQ(FmStrstr(text, "title"), nullptr);
    EXPECT_STREQ(FmSkipWhitespace(" \t\n x"), "x");
    char overlap[] = "0123456789";
    FmMemmove(overlap + 2, overlap, 6);
    EXPECT_STREQ(overlap, "0101234589");
    // The reverse direction: the destination lies below the source, so the forward loop is
    // exercised.
    FmMemmove(overlap, overlap + 2, 6);
    EXPECT_STREQ(overlap, "0123454589");
    char16_t wide[8];
    FmWcsncpy(wide, u"Wave", 8);
    EXPECT_EQ(FmWcslen(wide), 4u);
    EXPECT_EQ(FmTowlower(u'W'), u'w');
    char* copy = FmStrdup("dup");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "dup");
    Pool().Free(copy);
}
