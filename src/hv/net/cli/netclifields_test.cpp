#include "hv/net/cli/netclifields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

TEST(NetCliFields, TextsAreCutToTheirFields) {
    const std::u16string longName(40, u'n');
    const std::u16string longLine(300, u'c');
    const std::u16string pairAtEdge = std::u16string(18, u'a') + u"\U0001F600"; // 18 + 2 units
    const struct {
        const char* what;
        std::u16string text;
        unsigned field;
        std::u16string expected;
    } cases[] = {
        {"name of 40", longName, NETCLI_NAME_CHARS, std::u16string(19, u'n')},
        {"chat line of 300", longLine, NETCLI_CHAT_LINE_CHARS, std::u16string(255, u'c')},
        {"short e-mail unchanged", u"a@b.c", NETCLI_EMAIL_CHARS, u"a@b.c"},
        {"pair that would be split", pairAtEdge, NETCLI_NAME_CHARS, std::u16string(18, u'a')},
        {"pair that fits", std::u16string(17, u'a') + u"\U0001F600", NETCLI_NAME_CHARS,
         std::u16string(17, u'a') + u"\U0001F600"},
    };
    for (const auto& c : cases) {
        char16_t field[NETCLI_CHAT_LINE_CHARS];
        NetCliCutText(field, c.text.c_str(), c.field);
        EXPECT_EQ(std::u16string(field), c.expected) << c.what;
    }
}

TEST(NetCliFields, CardTextsCarryOnlyWhatTheyMay) {
    const struct {
        const char16_t* number;
        const char* clear;
    } numbers[] = {
        {u"4111111111111234", "34"},
        {u"12345", "45"},
        {u"7", "7"},
        {u"", ""},
    };
    for (const auto& c : numbers) {
        char16_t clear[NETCLI_CARD_CLEAR_CHARS];
        NetCliCardClearText(c.number, clear);
        EXPECT_EQ(Narrow(clear), c.clear) << "card number " << Narrow(c.number);
    }
    const struct {
        const char16_t* expiry;
        const char* sent;
    } expiries[] = {
        {u"1/27", "01/27"},
        {u"12/27", "12/27"},
        {u"", ""},
        {u"1/2027xx", "01/2027"},
    };
    for (const auto& c : expiries) {
        char16_t sent[NETCLI_CARD_EXPIRY_CHARS];
        NetCliCardExpiryText(c.expiry, sent);
        EXPECT_EQ(Narrow(sent), c.sent) << "expiry " << Narrow(c.expiry);
    }
}

} // namespace
