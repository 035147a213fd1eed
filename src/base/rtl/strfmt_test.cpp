#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/rtl/str.h"
#include "base/rtl/strtest.h"

namespace {

template <class... T> std::u16string WideOut(const char16_t* fmt, T... args) {
    char16_t buf[256];
    const int result = StrPrintf(buf, 256, fmt, args...);
    EXPECT_EQ(result, int(std::u16string(buf).size()));
    return buf;
}

template <class... T> std::string NarrowOut(const char* fmt, T... args) {
    char buf[256];
    const int result = StrPrintfA(buf, 256, fmt, args...);
    EXPECT_EQ(result, int(std::string(buf).size()));
    return buf;
}

TEST(StrFmt, TextArgumentsFollowTheFormatWidth) {
    // Wide format: %s wide, %S 8-bit (UTF-8 decoded).
    EXPECT_EQ(WideOut(u"[%s]", u"w\u00E9"), u"[w\u00E9]");
    EXPECT_EQ(WideOut(u"[%S]", "n\xC3\xA9"), u"[n\u00E9]");
    EXPECT_EQ(WideOut(u"[%hs|%ls|%ws]", "h", u"l", u"w"), u"[h|l|w]");
    EXPECT_EQ(WideOut(u"%c%C", int(u'\u20AC'), int('a')), u"\u20ACa");
    EXPECT_EQ(WideOut(u"%C", 0xE9), u"\uFFFD"); // a lone byte is no UTF-8 character
    EXPECT_EQ(WideOut(u"%s|%S", (const char16_t*)nullptr, (const char*)nullptr), u"(null)|(null)");

    // 8-bit format: %s 8-bit, %S wide (UTF-8 encoded).
    EXPECT_EQ(NarrowOut("[%s]", "n\xC3\xA9"), "[n\xC3\xA9]");
    EXPECT_EQ(NarrowOut("[%S]", u"w\u00E9\u20AC"), "[w\xC3\xA9\xE2\x82\xAC]");
    EXPECT_EQ(NarrowOut("[%ls|%hs]", u"l", "h"), "[l|h]");
    EXPECT_EQ(NarrowOut("%c%C", int('a'), int(u'\u00E9')), "a\xC3\xA9");
}

TEST(StrFmt, WidthAndPrecisionOfText) {
    struct Case {
        const char* fmt;
        const char* expected;
    };
    const Case cases[] = {
        {"[%5s]", "[  abc]"},   {"[%-5s]", "[abc  ]"}, {"[%.2s]", "[ab]"},
        {"[%5.1s]", "[    a]"}, {"[%.0s]", "[]"},      {"[%2s]", "[abc]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NarrowOut(c.fmt, "abc"), c.expected) << c.fmt;
        char16_t wideFmt[32];
        Widen(c.fmt, wideFmt);
        EXPECT_EQ(Narrow(WideOut(wideFmt, u"abc").c_str()), c.expected) << c.fmt;
    }
    EXPECT_EQ(NarrowOut("[%.*s]", 12, "GenuineIntelXYZ"), "[GenuineIntel]");
    EXPECT_EQ(NarrowOut("[%*s]", -4, "a"), "[a   ]");   // a negative * width left-aligns
    EXPECT_EQ(NarrowOut("[%.*s]", -1, "abc"), "[abc]"); // a negative * precision is none
    // Width counts output units: two wide units become four UTF-8 bytes.
    EXPECT_EQ(NarrowOut("[%6S]", u"\u00E9\u00E9"), "[  \xC3\xA9\xC3\xA9]");
    // Precision counts source units; a sequence cut by it is dropped.
    EXPECT_EQ(WideOut(u"[%.2S]", "a\xC3\xA9"), u"[a]");
    EXPECT_EQ(NarrowOut("[%.1S]", u"\u20ACx"), "[\xE2\x82\xAC]");
}

TEST(StrFmt, IntegerConversions) {
    struct Case {
        const char* fmt;
        long long value;
        const char* expected;
    };
    const Case cases[] = {
        {"%d", -42, "-42"},
        {"%i", 7, "7"},
        {"%5d", 42, "   42"},
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%+d", 42, "+42"},
        {"% d", 42, " 42"},
        {"%.3d", 7, "007"},
        {"%08.3d", 7, "     007"},
        {"%.0d", 0, ""},
        {"%u", -1, "4294967295"},
        {"%x", 255, "ff"},
        {"%X", 255, "FF"},
        {"%#x", 255, "0xff"},
        {"%#X", 255, "0XFF"},
        {"%#x", 0, "0"},
        {"%08x", 0xBEEF, "0000beef"},
        {"%#010x", 0xBEEF, "0x0000beef"},
        {"%o", 8, "10"},
        {"%#o", 8, "010"},
        {"%#.0o", 0, "0"},
        {"%hd", 0x12345, "9029"},
        {"%hhu", 0x1FF, "255"},
        {"%ld", -5, "-5"},
        {"%lu", 0xFFFFFFFF, "4294967295"},
        {"%d", -2147483647LL - 1, "-2147483648"},
    };
    for (const Case& c : cases) {
        // Default, h, hh and l sizes take an int-sized argument.
        EXPECT_EQ(NarrowOut(c.fmt, int(c.value)), c.expected) << c.fmt;
        char16_t wideFmt[32];
        Widen(c.fmt, wideFmt);
        EXPECT_EQ(Narrow(WideOut(wideFmt, int(c.value)).c_str()), c.expected) << c.fmt;
    }

    EXPECT_EQ(NarrowOut("%lld|%I64d|%qd", -1234567890123LL, -1234567890123LL, 5LL),
              "-1234567890123|-1234567890123|5");
    EXPECT_EQ(NarrowOut("%llu", 18446744073709551615ULL), "18446744073709551615");
    EXPECT_EQ(NarrowOut("%lld", (long long)INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(NarrowOut("%I64x", 0x123456789ABCULL), "123456789abc");
    EXPECT_EQ(NarrowOut("%zu|%Iu|%I32u", size_t(1) << 40, size_t(3), 4u), "1099511627776|3|4");
    EXPECT_EQ(NarrowOut("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |");
    EXPECT_EQ(NarrowOut("%#x %+ 3d", 0x1234, 8), "0x1234  +8");
}

TEST(StrFmt, PointerIsFullWidthUpperHex) {
    const void* p = reinterpret_cast<const void*>(uintptr_t(0xABCDEF));
    char expected[32];
    std::snprintf(expected, sizeof(expected), "%0*llX", int(2 * sizeof(void*)),
                  (unsigned long long)0xABCDEF);
    EXPECT_EQ(NarrowOut("%p", p), expected);
    EXPECT_EQ(Narrow(WideOut(u"%p", p).c_str()), expected);
}

TEST(StrFmt, FloatsMatchTheCLibrary) {
    struct Case {
        const char* fmt;
        double value;
    };
    const Case cases[] = {
        {"%f", 3.14159265}, {"%.2f", 2.675},   {"%10.3f", -1.5}, {"%-10.1f|", 1.25},
        {"%e", 12345.678},  {"%E", 0.000123},  {"%g", 0.0001},   {"%g", 1e20},
        {"%G", 1e-10},      {"%#g", 1.0},      {"%+.0f", 2.5},   {"%010.2f", -3.5},
        {"%g", 100000.0},   {"%g", 1234567.0}, {"%.15g", 0.1},   {"% f", 1.0},
        {"%f", 1e300},      {"%a", 1.0},       {"%f", -0.0},     {"%.3e", 0.0},
    };
    for (const Case& c : cases) {
        char expected[512];
        std::snprintf(expected, sizeof(expected), c.fmt, c.value);
        char buf[512];
        StrPrintfA(buf, sizeof(buf), c.fmt, c.value);
        EXPECT_STREQ(buf, expected) << c.fmt;
        char16_t wideFmt[32];
        Widen(c.fmt, wideFmt);
        char16_t wide[512];
        StrPrintf(wide, 512, wideFmt, c.value);
        EXPECT_EQ(Narrow(wide), expected) << c.fmt;
    }
    EXPECT_EQ(NarrowOut("(%g, %g, %g) magnitude %g", 1.0, 2.5, -3.0, 0.5),
              "(1, 2.5, -3) magnitude 0.5");
    EXPECT_EQ(NarrowOut("%Lf", 1.5L), "1.500000");
}

TEST(StrFmt, PercentAndUnknownConversions) {
    EXPECT_EQ(NarrowOut("100%%"), "100%");
    EXPECT_EQ(NarrowOut("%y|%d", 5), "%y|5"); // an unknown conversion is printed as written
    EXPECT_EQ(NarrowOut("end %"), "end %");
    EXPECT_EQ(NarrowOut("%-5"), "%-5");
    EXPECT_EQ(WideOut(u"%%SystemRoot%%"), u"%SystemRoot%");
}

TEST(StrFmt, BoundedOutputIsCutAndTerminated) {
    struct Case {
        unsigned capacity;
        int result;
        const char* expected; // null: nothing written
    };
    // "abc123" is six chars.
    const Case cases[] = {
        {0, 0, nullptr}, {1, 0, ""},       {4, 3, "abc"},
        {6, 5, "abc12"}, {7, 6, "abc123"}, {16, 6, "abc123"},
    };
    for (const Case& c : cases) {
        char narrow[16];
        std::memset(narrow, '#', sizeof(narrow));
        EXPECT_EQ(StrPrintfA(narrow, c.capacity, "%s%d", "abc", 123), c.result) << c.capacity;
        char16_t wide[16];
        std::fill(wide, wide + 16, u'#');
        EXPECT_EQ(StrPrintf(wide, c.capacity, u"%S%d", "abc", 123), c.result) << c.capacity;
        if (!c.expected) {
            EXPECT_EQ(narrow[0], '#');
            EXPECT_EQ(wide[0], u'#');
            continue;
        }
        EXPECT_STREQ(narrow, c.expected);
        EXPECT_EQ(Narrow(wide), c.expected);
        EXPECT_EQ(narrow[c.result + 1], '#') << "wrote past the terminator";
    }
    // Padding far beyond the buffer is counted, not written.
    char small[8];
    EXPECT_EQ(StrPrintfA(small, 8, "%100000d", 1), 7);
    EXPECT_STREQ(small, "       ");
}

TEST(StrFmtDeathTest, CapacityBeyondIntAsserts) {
    char buf[8];
    EXPECT_EXIT(StrPrintfA(buf, 0x80000000u, "x"), ::testing::ExitedWithCode(1),
                "result <= \\(int\\)count");
}

TEST(StrFmt, VariantsTakeArgumentLists) {
    auto narrow = [](char* buf, unsigned chars, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        const int result = StrPrintfVA(buf, chars, fmt, args);
        va_end(args);
        return result;
    };
    auto wide = [](char16_t* buf, unsigned chars, const char16_t* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        const int result = StrPrintfV(buf, chars, fmt, args);
        va_end(args);
        return result;
    };
    char a[16];
    EXPECT_EQ(narrow(a, 16, "%s=%u", "id", 7u), 4);
    EXPECT_STREQ(a, "id=7");
    char16_t w[16];
    EXPECT_EQ(wide(w, 16, u"%s=%u", u"id", 7u), 4);
    EXPECT_EQ(std::u16string(w), u"id=7");
}

TEST(StrFmt, AppendPrintfDoublesRoom) {
    // 300 chars: rooms of 128 and 256 are too small, 512 fits; the storage shows the last try.
    TArray<char16_t> array;
    const std::string long300(300, 'x');
    EXPECT_EQ(StrAppendPrintf(&array, u"%S", long300.c_str()), 300);
    EXPECT_EQ(array.Allocated(), 512u);
    EXPECT_EQ(array.Count(), 301u);
    EXPECT_EQ(ArrayText(array), std::u16string(300, u'x'));

    // The old terminator is dropped so the text continues.
    TArray<char> text;
    StrAppendPrintfA(&text, "id");
    EXPECT_EQ(text.Count(), 3u);
    EXPECT_EQ(StrAppendPrintfA(&text, "=%d", 42), 3);
    EXPECT_EQ(ArrayText(text), "id=42");
    EXPECT_EQ(text.Count(), 6u);
    EXPECT_EQ(StrAppendPrintfA(&text, ""), 0);
    EXPECT_EQ(text.Count(), 6u);

    // A result of exactly the room's size still needs the terminator's slot.
    TArray<char> exact;
    EXPECT_EQ(StrAppendPrintfA(&exact, "%0128d", 1), 128);
    EXPECT_EQ(exact.Allocated(), 256u);
    EXPECT_EQ(exact.Count(), 129u);
    TArray<char> fits;
    EXPECT_EQ(StrAppendPrintfA(&fits, "%0127d", 1), 127);
    EXPECT_EQ(fits.Allocated(), 128u);
}

TEST(StrFmt, AppendPrintfVariantsTakeArgumentLists) {
    auto narrow = [](TArray<char>* dest, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        const int result = StrAppendPrintfVA(dest, fmt, args);
        va_end(args);
        return result;
    };
    auto wide = [](TArray<char16_t>* dest, const char16_t* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        const int result = StrAppendPrintfV(dest, fmt, args);
        va_end(args);
        return result;
    };
    TArray<char> a;
    EXPECT_EQ(narrow(&a, "%s-%S", "a", u"b"), 3);
    EXPECT_EQ(ArrayText(a), "a-b");
    TArray<char16_t> w;
    EXPECT_EQ(wide(&w, u"%s-%S", u"a", "b"), 3);
    EXPECT_EQ(ArrayText(w), u"a-b");
}

} // namespace
