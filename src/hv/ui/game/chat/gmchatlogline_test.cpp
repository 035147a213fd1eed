// The chat log's line passes on hand-written decoded lines: counted quotes, paragraph quotes,
// template links with their ids, and the word filter over plain runs only.
#include "hv/ui/game/chat/gmchatlogline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gmchatloglinetest {

// Codes the fake account client knows: "s" a skill template, "e" an equipment one.
uint32_t FakeType(const char16_t* code) {
    // The pointer is wrapped in a string so that the comparisons below look at characters;
    // comparing the raw pointers would compare addresses.
    const std::u16string text = code;
    if (text == u"s")
        return ACCOUNT_TEMPLATE_TYPE_SKILL;
    if (text == u"e")
        return ACCOUNT_TEMPLATE_TYPE_EQUIP;
    // The "[A;x]" case depends on this: a code that is not known must come back as invalid, not as
    // a default type.
    return ACCOUNT_TEMPLATE_TYPE_INVALID;
}

// Censors "quote" and "color" to dashes; "curse" suppresses the whole text.
void FakeFilter(char16_t* text, unsigned level) {
    // Level 2 is what Context puts in, so this proves that the passes hand the level on unchanged.
    EXPECT_EQ(level, 2u);
    // The text is read up to its terminator, so the passes must give the filter a terminated run.
    std::u16string s = text;
    if (s.find(u"curse") != std::u16string::npos) {
        // An emptied text is the sign for suppression; the passes must notice it and return false.
        text[0] = 0;
        return;
    }
    // Each word is replaced by as many dashes as it has letters. The search can go on from the
    // same position because dashes match neither word.
    for (const std::u16string word : {u"quote", u"color"})
        for (size_t at = s.find(word); at != std::u16string::npos; at = s.find(word, at))
            s.replace(at, word.size(), std::u16string(word.size(), u'-'));
    // No terminator is copied: the length has not changed, so the one already in the buffer still
    // ends the text.
    std::copy(s.begin(), s.end(), text);
}

// The first disclaimer is "S" and the second is null, so a skill link opens with "[S" in the
// expected texts and an equipment link with a bare "[".
GmChatLineContext Context(uint32_t channel) {
    return {channel, 2, {u"S", nullptr}, FakeType, FakeFilter};
}

// Each unit is cut down to a char, which is enough for the ASCII texts here and gives std::stoul
// and failure messages a plain string.
std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// Every "<quote=N>" is followed by at least N characters.
bool QuotesFit(const std::u16string& text) {
    for (size_t at = text.find(u"<quote="); at != std::u16string::npos;
         at = text.find(u"<quote=", at + 1)) {
        // In "A: <quote=6>hi <b>" the tag starts at 3 and closes at 11. The number is read from 3
        // + 7, and 11 + 1 + 6 is 18, exactly the size of the text, so it fits.
        const size_t close = text.find(u'>', at);
        if (close == std::u16string::npos)
            return false;
        const unsigned count = std::stoul(Narrow(text.substr(at + 7, close - at - 7)));
        if (close + 1 + count > text.size())
            return false;
    }
    return true;
}

// Runs both passes on each row and compares text, link ids and counts. An empty body loses its tag
// instead of getting a count of 0, and a reference that fails stays in the counted text: "[A;x]
// [B;s]" is 5 + 1 + 5, hence 11.
TEST(GmChatLogLine, PassesQuoteAndLinkTheBody) {
    // The colour 4292927712 in the expected links is 0xFFE0E0E0, the text colour of channel 0
    // written in decimal.
    struct Case {
        const char* what;
        uint32_t channel;
        std::u16string in;
        std::u16string out;
        std::vector<uint32_t> links;
    } cases[] = {
        {"no quote: our own text", 0, u"Hello <b>you</b>", u"Hello <b>you</b>", {}},
        {"the body is counted", 0, u"A: <quote>hi <b>", u"A: <quote=6>hi <b>", {}},
        {"an empty body", 0, u"A: <quote>", u"A: ", {}},
        {"paragraphs of a system line",
         11,
         u"S<quote>one<p>two<p>three",
         u"S<quote=3>one<quote=3>two<quote=5>three",
         {}},
        {"paragraphs elsewhere stay text", 0, u"S<quote>one<p>two", u"S<quote=9>one<p>two", {}},
        {"two references",
         0,
         u"N: <quote>a [A;s] b [Bo;e]!",
         u"N: <quote=2>a <a=2 color=@Quest>[S</a><a=2 color=4292927712><quote=1>A</a>"
         u"<a=2 color=@Quest>]</a><quote=3> b <a=3 color=@Quest>[</a>"
         u"<a=3 color=4292927712><quote=2>Bo</a><a=3 color=@Quest>]</a><quote=1>!",
         {2, 3}},
        {"an invalid code stops the search",
         0,
         u"N: <quote>[A;x] [B;s]",
         u"N: <quote=11>[A;x] [B;s]",
         {}},
        {"empty parts are no reference", 0, u"N: <quote>[;s] [A;]", u"N: <quote=9>[;s] [A;]", {}},
        {"no templates on channel 3", 3, u"N: <quote>[A;s]", u"N: <quote=5>[A;s]", {}},
        {"no templates on channel 12", 12, u"N: <quote>[A;s]", u"N: <quote=5>[A;s]", {}},
    };
    for (const Case& c : cases) {
        std::u16string text = c.in;
        std::vector<GmChatTemplateLink> links;
        EXPECT_TRUE(GmChatLineRework(&text, Context(c.channel), &links)) << c.what;
        EXPECT_EQ(Narrow(text), Narrow(c.out)) << c.what;
        std::vector<uint32_t> ids;
        for (const GmChatTemplateLink& link : links)
            ids.push_back(link.linkId);
        EXPECT_EQ(ids, c.links) << c.what;
        // Checked apart from the expected text, so that a miscounted number typed into the table
        // is caught too.
        EXPECT_TRUE(QuotesFit(text)) << c.what;
    }
}

// The two references touch, so there is no plain run between them to quote, and the vector must
// keep the order of the line.
TEST(GmChatLogLine, LinksKeepTheirCodeNameAndType) {
    std::u16string text = u"N: <quote>[Axe;e][Fire;s]";
    std::vector<GmChatTemplateLink> links;
    ASSERT_TRUE(GmChatLineRework(&text, Context(0), &links));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].name, u"Axe");
    EXPECT_EQ(links[0].code, u"e");
    EXPECT_EQ(links[0].type, ACCOUNT_TEMPLATE_TYPE_EQUIP);
    EXPECT_EQ(links[1].type, ACCOUNT_TEMPLATE_TYPE_SKILL);
}

// A censored word that is also a tag's name leaves the markup whole: the filter sees only
// the other players' text, before it is counted.
TEST(GmChatLogLine, TheFilterCensorsTextAndNeverTheMarkup) {
    // "my quote" keeps its count of 8 because the dashes match the word's length. In the second
    // row "color" is censored as a link's name, yet the color attributes around it stay. One
    // suppressed run, even a link name or a single paragraph, empties the whole line with its
    // prefix.
    struct Case {
        uint32_t channel;
        std::u16string in, out;
        bool kept;
    } cases[] = {
        {0, u"A: <quote>my quote", u"A: <quote=8>my -----", true},
        {0, u"A: <quote>x [color;s] y",
         u"A: <quote=2>x <a=2 color=@Quest>[S</a><a=2 color=4292927712><quote=5>-----</a>"
         u"<a=2 color=@Quest>]</a><quote=2> y",
         true},
        {11, u"S<quote>a quote<p>b", u"S<quote=7>a -----<quote=1>b", true},
        {0, u"A: <quote>you curse", u"", false},
        {0, u"A: <quote>[curse;s]", u"", false},
        {11, u"S<quote>curse<p>b", u"", false},
    };
    for (const Case& c : cases) {
        std::u16string text = c.in;
        std::vector<GmChatTemplateLink> links;
        EXPECT_EQ(GmChatLineRework(&text, Context(c.channel), &links), c.kept) << Narrow(c.in);
        EXPECT_EQ(Narrow(text), Narrow(c.out));
        EXPECT_TRUE(QuotesFit(text));
    }
}

// Channel 14 shares its text colour with channel 0 but not its link colour, and channel 15 has one
// colour for both, so neither lookup can stand in for the other.
TEST(GmChatLogLine, ChannelColoursAndSpacing) {
    struct Case {
        uint32_t channel, text, link;
    } cases[] = {{0, 0xFFE0E0E0, 0xFFFFC060},  {3, 0xFFFFFFFF, 0xFFFFFF80},
                 {8, 0xFF50FFDF, 0xFFCCCCCC},  {12, 0xFFFFC4C0, 0xFFFFC0C4},
                 {14, 0xFFE0E0E0, 0xFF80C0FF}, {15, 0xFFCCCCCC, 0xFFCCCCCC}};
    for (const Case& c : cases) {
        EXPECT_EQ(GmChatLineGetTextColor(c.channel), c.text) << c.channel;
        EXPECT_EQ(GmChatLineGetLinkColor(c.channel), c.link) << c.channel;
    }
    for (unsigned language : {1u, 6u, 7u, 8u})
        EXPECT_EQ(GmChatLineGetSpacing(language), 6u) << language;
    for (unsigned language : {0u, 2u, 9u})
        EXPECT_EQ(GmChatLineGetSpacing(language), 2u) << language;
}

} // namespace gmchatloglinetest
