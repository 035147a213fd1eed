#include "base/os/win32/osstr.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(OsStr, AnsiConversionCutsAtTheLastSlot) {
    char narrow[16];
    EXPECT_EQ(OsStrToAnsi(narrow, u"caf\u00e9", 16), 5u);
    EXPECT_STREQ(narrow, "caf\xc3\xa9");
    // The two bytes of the last character do not fit: the cut leaves the whole ones.
    EXPECT_EQ(OsStrToAnsi(narrow, u"caf\u00e9", 5), 4u);
    EXPECT_STREQ(narrow, "caf");
    EXPECT_EQ(OsStrToAnsi(narrow, u"abc", 0), 0u);

    char16_t wide[8];
    EXPECT_EQ(OsStrFromAnsi(wide, "caf\xc3\xa9", 8), 4u);
    EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
    EXPECT_EQ(OsStrFromAnsi(wide, "abcdefghij", 4), 3u);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(OsStrFromAnsi(wide, "\xf0\x9f\x98\x80", 8), 2u) << "a surrogate pair";
    EXPECT_EQ(OsStrFromAnsi(wide, "a\xff", 8), 2u);
    EXPECT_EQ(std::u16string(wide), u"a\uFFFD");
}

TEST(OsStr, ErrorTextsHaveNoLineBreaks) {
    char16_t text[128];
    OsGetErrorText(ENOENT, 128, text);
    const std::u16string s(text);
    EXPECT_FALSE(s.empty());
    EXPECT_EQ(s.find(u'\n'), std::u16string::npos);
}

TEST(OsStrDeathTest, NullDestinationIsFatal) {
    EXPECT_DEATH(OsStrToAnsi(nullptr, u"x", 4), "dest != NULL");
    char16_t wide[2];
    EXPECT_DEATH(OsStrFromAnsi(wide, "x", unsigned(-1)), "destChars != \\(unsigned\\)-1");
}

} // namespace
