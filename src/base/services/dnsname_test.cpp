#include "base/services/dnsname.h"

#include "base/rtl/product.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DnsName : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DnsSetBaseName(0, "live.test"));
        ASSERT_TRUE(DnsSetBaseName(1, "beta.live.test"));
    }
    void TearDown() override {
        DnsSetBaseName(0, nullptr);
        DnsSetBaseName(1, nullptr);
    }

    static std::u16string Build(unsigned base, const char16_t* prefix, unsigned number,
                                unsigned index, unsigned flags, unsigned chars = 64) {
        char16_t out[64];
        DnsNameBuild(base, prefix, number, index, chars, out, flags);
        return out;
    }
};

} // namespace

TEST_F(DnsName, NamesFromPrefixNumberIndexAndBase) {
    struct Case {
        unsigned base;
        const char16_t* prefix;
        unsigned number;
        unsigned index;
        unsigned flags;
        const char16_t* expected;
    } cases[] = {
        {0, u"File", 3, 1, 0, u"File3.live.test"},
        {0, u"File", 3, 1, 3, u"File3.1.live.test."},
        {0, u"File", 3, 1, DNS_FLAG_ROOTED, u"File3.live.test."},
        {0, u"File", 3, 1, DNS_FLAG_ALWAYS_INDEX, u"File3.1.live.test"},
        {0, u"File", 3, 2, 0, u"File3.2.live.test"},
        {0, u"File", 3, 0, 0, u"File3.0.live.test"},
        {0, u"File", 3, 99, 0, u"File3.99.live.test"},
        {0, u"File", 3, 123, 0, u"File3.123.live.test"},
        {1, u"Auth", 1, 1, 0, u"Auth1.beta.live.test"},
        {1, u"Auth", 0, 1, 4, u"Auth0.beta.live.test"},
        {0, u"", 12, 1, 0, u"12.live.test"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Build(c.base, c.prefix, c.number, c.index, c.flags), c.expected)
            << "number " << c.number << " index " << c.index << " flags " << c.flags;
    }
    // What the login client asks for.
    EXPECT_EQ(Build(0, u"Auth", 1, ProductGetId(), 0), u"Auth1.live.test");
}

TEST_F(DnsName, NamesAreCutToTheBuffer) {
    EXPECT_EQ(Build(0, u"File", 3, 1, 0, 6), u"File3");
    EXPECT_EQ(Build(0, u"File", 3, 1, 1, 1), u"");
}

TEST_F(DnsName, BaseNamesMustBeHostNames) {
    const std::string longLabel(64, 'a');
    // Four 63-letter labels: 255 characters, longer than a host name may be.
    std::string longName(63, 'a');
    for (char letter : {'b', 'c', 'd'})
        longName.append(1, '.').append(63, letter);
    const char* refused[] = {"",        ".test",         "a..test",         "test.",
                             "-a.test", "a-.test",       "a_b.test",        "a b",
                             "a/b",     "\xC3\xA9.test", longLabel.c_str(), longName.c_str()};
    for (const char* name : refused)
        EXPECT_FALSE(DnsSetBaseName(0, name)) << "\"" << name << "\"";
    EXPECT_FALSE(DnsSetBaseName(DNS_BASE_NAMES, "x.test"));
    EXPECT_EQ(Build(0, u"File", 1, 1, 0), u"File1.live.test") << "refusals change nothing";

    EXPECT_TRUE(DnsSetBaseName(0, "X-1.Example"));
    EXPECT_EQ(Build(0, u"File", 1, 1, 0), u"File1.X-1.Example");
    EXPECT_TRUE(DnsSetBaseName(0, std::string(63, 'a').c_str()));
    EXPECT_TRUE(DnsSetBaseName(0, nullptr));
    char buffer[64];
    DnsGetBaseName(0, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "halvorn.example");
}

TEST(DnsNameDeathTest, BaseOutOfRangeIsFatal) {
    char16_t out[32];
    EXPECT_EXIT(DnsNameBuild(2, u"File", 1, 1, 32, out, 0), ::testing::ExitedWithCode(1),
                "\\(unsigned\\)dnsBase < arrsize\\(s_dnsBaseNames\\)");
}
