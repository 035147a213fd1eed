#include "base/os/win32/oslocale.h"
#include "platform/os/osenvtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

TEST(OsLocale, LocaleNamesMapThroughWindowsLocaleIds) {
    struct Case {
        const char* name;
        uint32_t lcid;
        unsigned codePageIndex;
        unsigned language;
        int countryGroup;
    };
    const Case cases[] = {
        {"zh_TW.UTF-8", 0x0404, 3, 6, -1},
        {"zh_CN.UTF-8", 0x0804, 4, 7, -1},
        {"zh_SG", 0x1004, 4, 7, -1},
        {"zh_HK.UTF-8", 0x0C04, 3, 6, -1},
        {"zh_MO", 0x1404, 3, 6, -1},
        {"ko_KR.UTF-8", 0x0412, 2, 1, 1},
        {"ko", 0x0412, 2, 1, 1},
        {"ja_JP.eucJP", 0x0411, 5, 8, -1},
        {"fr_CA.UTF-8", 0x040C, 1, 2, 0},
        {"de_DE.UTF-8@euro", 0x0407, 1, 3, -1},
        {"it_IT", 0x0410, 1, 4, -1},
        {"es_MX", 0x040A, 1, 5, -1},
        {"ca_ES", 0x0403, 1, 5, -1},
        {"eu_ES", 0x042D, 1, 5, -1},
        {"gl_ES", 0x0456, 1, 5, -1},
        {"pl_PL.UTF-8", 0x0415, 6, 9, -1},
        {"ru_RU.UTF-8", 0x0419, 7, 10, -1},
        {"sr_RS", 0x0C1A, 7, 0, -1},
        {"sr_RS@latin", 0x081A, 6, 0, -1},
        {"el_GR", 0x0408, 0, 0, -1},
        {"en_US.UTF-8", 0x0409, 1, 0, 0},
        {"en_GB.UTF-8", 0x0409, 1, 0, -1},
        {"C", 0x0409, 1, 0, 0},
        {"C.UTF-8", 0x0409, 1, 0, 0},
        {"POSIX", 0x0409, 1, 0, 0},
        {"", 0x0409, 1, 0, 0},
        {"xx_YY", 0x0409, 1, 0, -1},
        {"averyverylonglanguage_US", 0x0409, 1, 0, 0},
        {"de_DEUTSCHLAND", 0x0407, 1, 3, -1},
    };
    for (const Case& c : cases) {
        const uint32_t lcid = OsLcidFromLocaleName(c.name);
        EXPECT_EQ(lcid, c.lcid) << c.name;
        EXPECT_EQ(OsCodePageIndex(OsAnsiCodePageFromLcid(lcid)), c.codePageIndex) << c.name;
        EXPECT_EQ(OsUserLanguageFromLcid(lcid), c.language) << c.name;
        EXPECT_EQ(OsCountryGroupFromCode(OsCountryCodeFromLocaleName(c.name)), c.countryGroup)
            << c.name;
    }
}

TEST(OsLocale, ChineseSublanguagesSplitTraditionalFromSimplified) {
    const unsigned expected[] = {0, 6, 7, 6, 7, 6, 0};
    for (unsigned sub = 0; sub < 7; ++sub)
        EXPECT_EQ(OsUserLanguageFromLcid(sub << 10 | 0x04), expected[sub]) << "sublanguage " << sub;
    // Only the low 10 bits name the language.
    EXPECT_EQ(OsUserLanguageFromLcid(0x0412 | 0x40000), 1u);
}

TEST(OsLocale, CodePageAndCountryTables) {
    const unsigned pages[] = {1252, 949, 950, 936, 932, 1250, 1251, 1253, 65001, 0};
    const unsigned indices[] = {1, 2, 3, 4, 5, 6, 7, 0, 0, 0};
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(OsCodePageIndex(pages[i]), indices[i]) << "code page " << pages[i];
    const unsigned codes[] = {1, 2, 82, 0, 3, 81, 44};
    const int groups[] = {0, 0, 1, -1, -1, -1, -1};
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(OsCountryGroupFromCode(codes[i]), groups[i]) << "country " << codes[i];
}

TEST(OsLocale, QueriesFollowTheEnvironmentPrecedence) {
    EnvScope env;
    env.Set("LC_ALL", nullptr);
    env.Set("LANG", "ja_JP.UTF-8");
    env.Set("LC_MESSAGES", "ko_KR.UTF-8");
    env.Set("LC_CTYPE", "zh_TW.UTF-8");
    env.Set("LC_TIME", "en_CA.UTF-8");
    EXPECT_EQ(OsGetUserLanguage(), 1u);
    EXPECT_EQ(OsGetAnsiCodePageIndex(), 3u);
    EXPECT_EQ(OsGetUserCountryGroup(), 0);

    env.Set("LC_ALL", "ru_RU.UTF-8"); // overrides every category
    EXPECT_EQ(OsGetUserLanguage(), 10u);
    EXPECT_EQ(OsGetAnsiCodePageIndex(), 7u);
    EXPECT_EQ(OsGetUserCountryGroup(), -1);

    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", nullptr);
    env.Set("LC_CTYPE", nullptr);
    env.Set("LC_TIME", nullptr);
    EXPECT_EQ(OsGetUserLanguage(), 8u) << "LANG is the last resort";
    EXPECT_EQ(OsGetAnsiCodePageIndex(), 5u);

    env.Set("LANG", nullptr);
    EXPECT_EQ(OsGetUserLanguage(), 0u) << "no locale at all counts as English";
    EXPECT_EQ(OsGetAnsiCodePageIndex(), 1u);
    EXPECT_EQ(OsGetUserCountryGroup(), 0);
}

TEST(OsLocale, CodePageGroupFollowsTheUserLanguage) {
    const unsigned groups[11] = {1, 2, 1, 1, 1, 1, 3, 4, 5, 6, 7};
    for (unsigned language = 0; language < 11; ++language)
        EXPECT_EQ(OsCodePageGroupOfLanguage(language), groups[language]) << language;
    EXPECT_EQ(OsCodePageGroupOfLanguage(11), 0u);

    EnvScope env;
    env.Set("LC_ALL", "ko_KR.UTF-8");
    EXPECT_EQ(OsGetCodePageGroup(), 2u);
    OsSetCodePageGroupForTest(6);
    EXPECT_EQ(OsGetCodePageGroup(), 6u);
    OsSetCodePageGroupForTest(-1);
    EXPECT_EQ(OsGetCodePageGroup(), 2u);
    env.Set("LC_ALL", nullptr);
}
