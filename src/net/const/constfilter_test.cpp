#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "net/const/constfilter.h"
#include "net/const/constfilterint.h"

namespace {

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// The word list under tools/filtergen gives, for levels 1-3: plonk 0 1 2, gronk 1 2 3,
// gronkle 1 1 1, snark 2 3 4, blat 3 4 1, frob 4 0 0, quux and uxor 1 1 1, あいう 1 1 1 and
// the 16-letter longestwordsixtn 2 2 2.
TEST(ConstChatFilter, ActionsAtEachLevel) {
    const struct {
        std::u16string in;
        unsigned level;
        std::u16string out;
    } cases[] = {
        {u"plonk", 0, u"plonk"},
        {u"plonk", 4, u"plonk"},
        {u"plonk", 1, u"plonk"},
        {u"plonk", 2, u"-----"},
        {u"p l o n k", 2, u"p l o n k"},
        {u"p l o n k", 3, u"- - - - -"},
        {u"xgronk", 1, u"x-----"},
        {u"xgronk", 2, u"x-----"},
        {u"xgronk", 3, u"xgronk"},
        {u"gronkx", 3, u"-----x"},
        {u"s n a r k", 1, u"- - - - -"},
        {u"s narkx", 2, u"s narkx"},
        {u"snarkx", 2, u"-----x"},
        {u"snark!", 3, u"-----!"},
        {u"snarkx", 3, u"snarkx"},
        {u"xsnark", 3, u"xsnark"},
        {u"blat", 1, u"----"},
        {u"xblat", 1, u"xblat"},
        {u"blatx", 2, u"blatx"},
        {u"a blat", 2, u"a ----"},
        {u"xblat", 3, u"x----"},
        {u"frob", 1, u"----"},
        {u"frobs", 1, u"frobs"},
        {u"frob", 2, u"frob"},
        {u"the gronk and the plonk", 2, u"the ----- and the -----"},
    };
    for (const auto& c : cases) {
        std::u16string text = c.in;
        ConstChatFilterApply(text.data(), c.level);
        EXPECT_EQ(Narrow(text), Narrow(c.out)) << Narrow(c.in) << " at level " << c.level;
    }
}

TEST(ConstChatFilter, MatchesOnTheNormalisedForm) {
    const struct {
        std::u16string in;
        unsigned level;
        std::u16string out;
    } cases[] = {
        {u"PLONK", 2, u"-----"},
        {u"\uFF30\uFF2C\uFF2F\uFF2E\uFF2B", 2, u"-----"}, // fullwidth
        {u"p.l/o,n!k", 3, u"-.-/-,-!-"},                  // punctuation stays
        {u"\u3042\u3044\u3046", 1, u"---"},               // hiragana
        {u"\u30A2\u30A4\u30A6", 1, u"---"},               // katakana
        {u"\uFF71\uFF72\uFF73", 1, u"---"},               // halfwidth katakana
        {u"gronkle", 1, u"-------"},                      // the longest match wins
        {u"quuxor", 1, u"------"},                        // two overlapping matches
        {u"longestwordsixtn", 1, std::u16string(16, u'-')},
        {u"longestwordsixt", 1, u"longestwordsixt"},
    };
    for (const auto& c : cases) {
        std::u16string text = c.in;
        ConstChatFilterApply(text.data(), c.level);
        EXPECT_EQ(text, c.out) << Narrow(c.in);
    }
}

TEST(ConstChatFilter, LongTextBeyondTheStackCopy) {
    std::u16string text = std::u16string(700, u'a') + u" gronk";
    ConstChatFilterApply(text.data(), 1);
    EXPECT_EQ(text, std::u16string(700, u'a') + u" -----");
}

TEST(ConstChatFilter, TreeChildrenAreSortedForTheSearch) {
    ASSERT_GT(CONST_FILTER_ROOT_COUNT, 0u);
    auto sorted = [](unsigned first, unsigned count) {
        for (unsigned i = first + 1; i < first + count; ++i) {
            if (LoadU16(CONST_FILTER_NODES + 10 * (i - 1)) >= LoadU16(CONST_FILTER_NODES + 10 * i))
                return false;
        }
        return first + count <= CONST_FILTER_NODE_COUNT;
    };
    EXPECT_TRUE(sorted(0, CONST_FILTER_ROOT_COUNT));
    for (unsigned i = 0; i < CONST_FILTER_NODE_COUNT; ++i) {
        const uint8_t* node = CONST_FILTER_NODES + 10 * i;
        EXPECT_TRUE(sorted(LoadU16(node + 2), LoadU16(node + 4))) << "node " << i;
        EXPECT_EQ(node[9], 0);
    }
}

TEST(ConstChatFilter, Latin1FormsAtTheirRangeEdges) {
    const struct {
        char16_t in, out;
    } cases[] = {
        {0x1F, 0x1F},   {0x20, u' '},     {0x2F, u' '},   {u'0', u'0'},   {u'9', u'9'},
        {0x3A, u' '},   {0x40, u' '},     {u'A', u'a'},   {u'Z', u'z'},   {0x5B, u' '},
        {0x60, u' '},   {u'a', u'a'},     {u'z', u'z'},   {0x7B, u' '},   {0xBF, u' '},
        {0xC0, 0xC0},   {0xFF, 0xFF},     {0xFF21, u'a'}, {0xFF10, u'0'}, {0xFF3F, u' '},
        {0xFF5E, u' '}, {0xFF5F, 0xFF5F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConstFilterNormalize(c.in), c.out) << std::hex << unsigned(c.in);
}

// Every start tried on its own against the tree, its longest accepted match censored: the
// filter's single pass with its live cursors must give the same text.
std::u16string EachStartAlone(const std::u16string& in, unsigned level) {
    std::u16string norm;
    for (const char16_t c : in)
        norm += ConstFilterNormalize(c);
    norm += u'\0';
    auto child = [](unsigned first, unsigned count, char16_t c) -> const uint8_t* {
        for (unsigned i = first; i < first + count; ++i) {
            if (LoadU16(CONST_FILTER_NODES + 10 * i) == c)
                return CONST_FILTER_NODES + 10 * i;
        }
        return nullptr;
    };
    std::u16string out = in;
    for (size_t s = 0; s < in.size(); ++s) {
        if (norm[s] == u' ')
            continue;
        const bool wordStart = s == 0 || norm[s - 1] == u' ';
        unsigned first = 0, count = CONST_FILTER_ROOT_COUNT;
        size_t end = 0;
        bool spaced = false;
        for (size_t p = s; norm[p]; ++p) {
            if (norm[p] == u' ') {
                spaced = true;
                continue;
            }
            const uint8_t* node = child(first, count, norm[p]);
            if (!node)
                break;
            first = LoadU16(node + 2), count = LoadU16(node + 4);
            const uint8_t action = node[5 + level];
            const bool wordEnd = norm[p + 1] == u' ' || !norm[p + 1];
            if ((action == 1 && !spaced) || action == 2 || (action == 3 && wordStart && !spaced) ||
                (action == 4 && wordStart && !spaced && wordEnd))
                end = p + 1;
        }
        for (size_t k = s; k < end; ++k) {
            if (norm[k] != u' ')
                out[k] = u'-';
        }
    }
    return out;
}

TEST(ConstChatFilter, OverlappingMatchesAsEachStartAlone) {
    const std::u16string pieces[] = {u"gronk",
                                     u"gronkle",
                                     u"plonk",
                                     u"snark",
                                     u"blat",
                                     u"frob",
                                     u"quux",
                                     u"uxor",
                                     u"longestwordsixtn",
                                     u"g",
                                     u"ro",
                                     u"nk",
                                     u" ",
                                     u"  ",
                                     u".",
                                     u"X",
                                     u"\u3042\u3044\u3046",
                                     u"\u30A2",
                                     u"\uFF27"};
    std::mt19937 random(71);
    std::vector<unsigned> sizes = {3, 8, 20, 60, 200};
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        const unsigned count = 1 + random() % sizes[round % sizes.size()];
        for (unsigned i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        for (unsigned level = 1; level <= 3; ++level) {
            std::u16string filtered = text;
            ConstChatFilterApply(filtered.data(), level);
            ASSERT_EQ(filtered, EachStartAlone(text, level))
                << Narrow(text) << " at level " << level;
        }
    }
}

} // namespace
