#include "base/services/tokentable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

} // namespace

TEST(TokenTable, MatchPrefixTakesTheTokenThatFitsAndMovesTheCursor) {
    const CTokenTable::Token tokens[] = {{u"{s}", 0}, {u"{sc}", 1}};
    CTokenTable table;
    table.Build(2, tokens);
    struct Case {
        const char16_t* text;
        bool found;
        uint32_t id;
        unsigned advance;
    } cases[] = {
        {u"{sc}Done", true, 1, 4},
        {u"{s}Open", true, 0, 3},
        {u"{S}", true, 0, 3},
        {u"{SC}x", true, 1, 4},
        {u"{x}", false, CTokenTable::TOKEN_NONE, 0},
        {u"{s", false, CTokenTable::TOKEN_NONE, 0},
        {u"", false, CTokenTable::TOKEN_NONE, 0},
    };
    for (const Case& c : cases) {
        const char16_t* cursor = c.text;
        uint32_t id = 1234;
        EXPECT_EQ(table.MatchPrefix(&cursor, &id), c.found) << Narrow(c.text);
        EXPECT_EQ(id, c.id) << Narrow(c.text);
        EXPECT_EQ(cursor, c.text + c.advance) << Narrow(c.text);
    }
}

TEST(TokenTable, TheTokenListedFirstWinsAmongPrefixes) {
    struct Case {
        std::vector<CTokenTable::Token> tokens;
        const char16_t* text;
        uint32_t id;
    } cases[] = {
        {{{u"<brx", 3}, {u"<br", 2}, {u"<b", 1}}, u"<BRX>", 3},
        {{{u"<brx", 3}, {u"<br", 2}, {u"<b", 1}}, u"<br>", 2},
        {{{u"<brx", 3}, {u"<br", 2}, {u"<b", 1}}, u"<b>", 1},
        {{{u"<b", 1}, {u"<br", 2}}, u"<br>", 1},
    };
    for (const Case& c : cases) {
        CTokenTable table;
        table.Build(unsigned(c.tokens.size()), c.tokens.data());
        const char16_t* cursor = c.text;
        uint32_t id = 0;
        EXPECT_TRUE(table.MatchPrefix(&cursor, &id)) << Narrow(c.text);
        EXPECT_EQ(id, c.id) << Narrow(c.text) << " with " << c.tokens.size() << " tokens";
    }
}

TEST(TokenTable, FindComparesTheWholeTextIgnoringAsciiCaseOnly) {
    const CTokenTable::Token tokens[] = {{u"ab", 1}, {u"abc", 2}, {u"\u00e9t\u00e9", 3}};
    CTokenTable table;
    table.Build(3, tokens);
    struct Case {
        const char16_t* text;
        bool found;
        uint32_t id;
    } cases[] = {
        {u"ab", true, 1},
        {u"AbC", true, 2},
        {u"abcd", false, CTokenTable::TOKEN_NONE},
        {u"a", false, CTokenTable::TOKEN_NONE},
        {u"\u00e9t\u00e9", true, 3},
        {u"\u00c9T\u00c9", false, CTokenTable::TOKEN_NONE}, // only A-Z fold
    };
    for (const Case& c : cases) {
        uint32_t id = 1234;
        EXPECT_EQ(table.Find(c.text, &id), c.found) << Narrow(c.text);
        EXPECT_EQ(id, c.id) << Narrow(c.text);
    }
}

TEST(TokenTable, ManyTokensAreAllFoundByNameAndById) {
    std::vector<std::u16string> names;
    std::vector<CTokenTable::Token> tokens;
    for (unsigned i = 0; i < 300; ++i) {
        std::u16string name = u"key";
        for (unsigned n = i; n; n /= 26)
            name += char16_t(u'a' + n % 26);
        names.push_back(name);
    }
    for (unsigned i = 0; i < names.size(); ++i)
        tokens.push_back({names[i].c_str(), i * 16}); // ids share low bits: id probing collides
    CTokenTable table;
    table.Build(unsigned(tokens.size()), tokens.data());
    for (unsigned i = 0; i < names.size(); ++i) {
        std::u16string upper = names[i];
        for (char16_t& ch : upper)
            ch = (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
        uint32_t id = 0;
        ASSERT_TRUE(table.Find(upper.c_str(), &id)) << Narrow(upper.c_str());
        EXPECT_EQ(id, i * 16);
        EXPECT_EQ(table.FindName(i * 16), names[i].c_str());
    }
    EXPECT_EQ(table.FindName(5), nullptr);
}

TEST(TokenTable, EmptyTableMatchesNothing) {
    CTokenTable table;
    const char16_t* text = u"abc";
    uint32_t id = 0;
    EXPECT_FALSE(table.MatchPrefix(&text, &id));
    EXPECT_EQ(id, CTokenTable::TOKEN_NONE);
    EXPECT_FALSE(table.Find(u"abc", &id));
    EXPECT_EQ(table.FindName(0), nullptr);
}

TEST(TokenTableDeathTest, BuildRefusesNoTokensAndEmptyTokens) {
    const CTokenTable::Token tokens[] = {{u"abc", 1}, {u"", 2}};
    CTokenTable table;
    EXPECT_EXIT(table.Build(0, tokens), ::testing::ExitedWithCode(1), "count");
    EXPECT_EXIT(table.Build(2, tokens), ::testing::ExitedWithCode(1), "m_hashLength");
}
