#include "base/services/url.h"

#include "platform/os/osshellurl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Site {
    UrlAddress address;
    const char* text;
};

// Test addresses, so the expectations do not depend on the deployment defaults.
const Site SITES[] = {
    {URL_ADDRESS_PRODUCT_SITE, "https://p.test"},
    {URL_ADDRESS_NEWS_SITE, "https://n.test"},
    {URL_ADDRESS_ACCOUNT_SITE, "https://a.test"},
    {URL_ADDRESS_HELP_SITE, "https://h.test"},
    {URL_ADDRESS_WIKI_SITE, "https://w.test"},
    {URL_ADDRESS_STORE_SITE, "https://s.test/shop"},
    {URL_ADDRESS_PUBLISHER_ACCOUNT, "https://pub.test/manage"},
    {URL_ADDRESS_REGIONAL_ACCOUNT, "https://reg.test/edit"},
    {URL_ADDRESS_PUBLISHER_LOGIN, "https://pub.test/login"},
    {URL_ADDRESS_OUTSIDE_SITE, "http://out.test"},
    {URL_ADDRESS_PASSWORD_FR, "https://a.test/pw-fr"},
    {URL_ADDRESS_PASSWORD_DE, "https://a.test/pw-de"},
    {URL_ADDRESS_PASSWORD_IT, "https://a.test/pw-it"},
    {URL_ADDRESS_PASSWORD_ES, "https://a.test/pw-es"},
    {URL_ADDRESS_PASSWORD_JPN, "https://a.test/pw-jpn"},
    {URL_ADDRESS_PASSWORD_OTHER, "https://a.test/pw"},
};

class Url : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Site& site : SITES)
            ASSERT_TRUE(UrlSetAddress(site.address, site.text)) << site.text;
        OsShellSetLaunch(false, nullptr);
        OsShellClearRequests();
    }
    void TearDown() override {
        for (const Site& site : SITES)
            UrlSetAddress(site.address, nullptr);
        OsShellClearRequests();
    }

    static std::string Build(unsigned id, const char* pageName = "", unsigned chars = 256) {
        char buffer[256];
        UrlBuild(id, pageName, chars, buffer);
        return buffer;
    }
};

} // namespace

TEST_F(Url, PagesBuildByKindAndLanguage) {
    struct Case {
        int language;
        unsigned id;
        const char* pageName;
        const char* expected;
    } cases[] = {
        {0, 0, "", ""},
        {0, 1, "", "https://h.test/hc/en-us/3d-init-failure"},
        {2, 1, "", "https://h.test/hc/fr/3d-init-failure"},
        {6, 39, "", "https://h.test/hc/cht/articles/115015910888-Error-Code-45"},
        {3, 3, "", "https://w.test/wiki/List_of_fansites"},
        {3, 5, "Other_Page", "https://w.test/wiki/Other_Page"},
        {0, 20, "", "https://w.test/wiki/Main_Page"},
        {0, 19, "", "https://w.test/wiki/Game_updates"},
        {8, 4, "", "https://p.test/jpn"},
        {10, 4, "", "https://p.test/ru"},
        {3, 10, "", "https://a.test"},
        {3, 11, "", "https://a.test/password-reset"},
        {3, 11, "ignored", "https://a.test/password-reset"},
        {3, 12, "", "https://a.test/modals/change-pw"},
        {3, 15, "", "https://h.test/hc/en-us/articles/360001804087"},
        {3, 17, "", "https://h.test/hc"},
        {3, 21, "", "https://n.test/herald/default.php?id=2&lang=de"},
        {1, 25, "", "https://n.test/herald/default.php?id=3&lang=kr"},
        {9, 40, "", "https://n.test/herald/default.php?id=11&lang=pl"},
        {9, 47, "any page", "https://n.test/herald/default.php?id=18&lang=pl"},
        {7, 51, "", "https://n.test/herald/default.php?id=23&lang=chs"},
        {0, 26, "", "https://p.test/support/account_create-chs.html"},
        {0, 27, "", "https://p.test/support/account_create-jpn.html"},
        {0, 28, "", "https://p.test/support/account_create-kr.html"},
        {0, 30, "", "https://p.test/support/account_create-cht.html"},
        {0, 31, "", "https://p.test/support/account_edit-chs.html"},
        {0, 32, "", "https://p.test/support/account_edit-jpn.html"},
        {0, 35, "", "https://p.test/support/account_edit-cht.html"},
        {0, 36, "", "https://p.test/support/account_edit_password-cht.html"},
        {0, 29, "", "https://s.test/shop"},
        {0, 48, "", "https://s.test/shop"},
        {0, 33, "", "https://pub.test/manage"},
        {0, 34, "", "https://reg.test/edit"},
        {0, 37, "", "https://pub.test/login"},
        {0, 38, "", "http://out.test"},
    };
    for (const Case& c : cases) {
        UrlSetLanguage(c.language);
        EXPECT_EQ(Build(c.id, c.pageName), c.expected) << "page " << c.id;
    }
}

TEST_F(Url, PasswordHelpHasOneAddressPerLanguageGroup) {
    const char* expected[URL_LANGUAGES] = {
        "https://a.test/pw",    "https://a.test/pw",    "https://a.test/pw-fr",
        "https://a.test/pw-de", "https://a.test/pw-it", "https://a.test/pw-es",
        "https://a.test/pw",    "https://a.test/pw",    "https://a.test/pw-jpn",
        "https://a.test/pw",    "https://a.test/pw",
    };
    for (int language = 0; language < int(URL_LANGUAGES); ++language) {
        UrlSetLanguage(language);
        EXPECT_EQ(Build(18), expected[language]) << "language " << language;
    }
}

TEST_F(Url, LanguageOutsideTheRangeIsStoredAsEnglish) {
    struct Case {
        int given;
        const char* expected;
    } cases[] = {{11, "https://p.test/en"}, {-1, "https://p.test/en"}, {5, "https://p.test/es"}};
    for (const Case& c : cases) {
        EXPECT_EQ(UrlSetLanguage(c.given), c.given);
        EXPECT_EQ(Build(4), c.expected) << "language " << c.given;
    }
}

TEST_F(Url, AddressesAreCutToTheBuffer) {
    UrlSetLanguage(0);
    EXPECT_EQ(Build(11, "", 10), "https://a");
    EXPECT_EQ(Build(11, "", 1), "");
}

TEST_F(Url, ConfiguredAddressesMustBeWebAddresses) {
    const char* refused[] = {
        "",
        "ftp://x.test",
        "https://",
        "https://a b.test",
        "file:///etc",
        "javascript:alert(1)",
        "https://x.test/\n",
        "https://\xC3\xA9.test",
    };
    for (const char* text : refused)
        EXPECT_FALSE(UrlSetAddress(URL_ADDRESS_WIKI_SITE, text)) << text;
    const std::string longAddress = std::string("https://").append(250, 'x');
    EXPECT_FALSE(UrlSetAddress(URL_ADDRESS_WIKI_SITE, longAddress.c_str()));
    EXPECT_FALSE(UrlSetAddress(URL_ADDRESSES, "https://x.test"));
    EXPECT_EQ(Build(3), "https://w.test/wiki/List_of_fansites") << "refusals change nothing";

    EXPECT_TRUE(UrlSetAddress(URL_ADDRESS_WIKI_SITE, "HTTP://W2.test"));
    EXPECT_EQ(Build(3), "HTTP://W2.test/wiki/List_of_fansites");
    EXPECT_TRUE(UrlSetAddress(URL_ADDRESS_WIKI_SITE, nullptr));
    char buffer[256];
    UrlGetAddress(URL_ADDRESS_WIKI_SITE, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "https://wiki.halvorn.example");
}

TEST_F(Url, EncodeKeepsWholeCharacters) {
    struct Case {
        const char* text;
        unsigned chars;
        const char* expected;
    } cases[] = {
        {"a b&c", 32, "a+b%26c"},
        {"Az_09", 32, "Az_09"},
        {"-.~/?", 32, "%2D%2E%7E%2F%3F"},
        {"\xC3\xBC", 32, "%C3%BC"},
        {"a&b", 5, "a%26"},
        {"a&b", 4, "a"},
        {"a\xC3\xBC", 7, "a"},
        {"a\xC3\xBC", 8, "a%C3%BC"},
        {"a b", 2, "a"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[32];
        UrlEncode(buffer, c.text, c.chars);
        EXPECT_STREQ(buffer, c.expected) << "text \"" << c.text << "\" in " << c.chars;
    }
    EXPECT_EQ(UrlEncodedSize("a b&c"), 16u);
    EXPECT_EQ(UrlEncodedSize(""), 1u);
}

TEST_F(Url, SearchBuildsTheWikiSearchPage) {
    char buffer[512];
    UrlBuildSearch(u"a b&\u00FC", sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "https://w.test/wiki/?search=a+b%26%C3%BC");

    // The page name holds at most 255 bytes and never ends inside an escape.
    std::u16string text(100, u'&');
    UrlBuildSearch(text.c_str(), sizeof(buffer), buffer);
    std::string expected = "https://w.test/wiki/?search=";
    for (int i = 0; i < 82; ++i) // (255 - 8) / 3 whole escapes
        expected += "%26";
    EXPECT_EQ(std::string(buffer), expected);
}

TEST_F(Url, OpeningGoesThroughTheShell) {
    UrlSetLanguage(0);
    EXPECT_TRUE(UrlOpen(19));
    EXPECT_TRUE(UrlLaunch("https://x.test/a?b=1"));
    EXPECT_TRUE(UrlLaunchW(u"http://y.test/"));
    EXPECT_FALSE(UrlLaunch("file:///etc/passwd"));
    EXPECT_FALSE(UrlLaunchW(u"https://y.test/\u00E4"));

    ASSERT_EQ(OsShellRequestCount(), 3u);
    const char* expected[] = {"https://w.test/wiki/Game_updates", "https://x.test/a?b=1",
                              "http://y.test/"};
    for (unsigned i = 0; i < 3; ++i) {
        char url[256];
        ASSERT_TRUE(OsShellGetRequest(i, url, sizeof(url)));
        EXPECT_STREQ(url, expected[i]);
    }
}

TEST(UrlDeathTest, ProgrammingErrorsAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char buffer[64];
    // A fresh process: no language has been set yet.
    EXPECT_EXIT(UrlGet(4, sizeof(buffer), buffer), ::testing::ExitedWithCode(1),
                "LANGUAGE_INVALID != language");
    EXPECT_EXIT(UrlGet(URL_IDS, sizeof(buffer), buffer), ::testing::ExitedWithCode(1),
                "urlId < arrsize\\(s_urls\\)");
    EXPECT_EXIT(UrlBuild(1, nullptr, sizeof(buffer), buffer), ::testing::ExitedWithCode(1),
                "pageName");
    EXPECT_EXIT(
        {
            UrlSetLanguage(0);
            UrlBuild(1, "page", sizeof(buffer), buffer);
        },
        ::testing::ExitedWithCode(1), "!pageName\\[0\\]");
    EXPECT_EXIT(UrlBuildSearch(u"", sizeof(buffer), buffer), ::testing::ExitedWithCode(1),
                "searchText\\[0\\]");
    EXPECT_EXIT(UrlEncode(buffer, "a", 0), ::testing::ExitedWithCode(1), "chars");
    EXPECT_EXIT(UrlOpen(URL_ID_NONE), ::testing::ExitedWithCode(1), "url\\[0\\]");
}
