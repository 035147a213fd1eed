/*
 * Checks the refusal texts against a table and the cost line against coded text assembled piece by
 * piece. The refusal lookup depends on its two arguments alone and needs no fixture, while the
 * cost test sets the player's gold and skill points before each case. Cost lines are compared in
 * coded form, so the order of the parts and the place of each tag count, but no displayed wording
 * does.
 */
#include <gtest/gtest.h>

#include <string>

#include "hv/char/cli/charcliint.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vntext_test {

namespace {

TEST(VnText, RefusalTextsFollowTheErrorCodeAndForCodeTwoTheService) {
    // The last six rows take codes before, between and after the table's entries, up to the
    // largest 32-bit value; they must all give the general text, as code 2 does for a service
    // without a text of its own.
    struct Case {
        uint32_t service, code, text;
    } cases[] = {
        {CHAR_TRANSACTION_ACCOUNT_NAME_SET, 2, 58770},
        {CHAR_TRANSACTION_GUILD_REGISTER, 2, 1033},
        {CHAR_TRANSACTION_SELL, 2, 1084},
        {CHAR_TRANSACTION_BUY, 1, 58771},
        {CHAR_TRANSACTION_BUY, 3, 1083},
        {CHAR_TRANSACTION_BUY, 5, 1085},
        {CHAR_TRANSACTION_BUY, 6, 1086},
        {CHAR_TRANSACTION_BUY, 7, 1088},
        {CHAR_TRANSACTION_BUY, 8, 1089},
        {CHAR_TRANSACTION_BUY, 9, 1087},
        {CHAR_TRANSACTION_BUY, 10, 1055},
        {CHAR_TRANSACTION_BUY, 11, 1064},
        {CHAR_TRANSACTION_BUY, 12, 1035},
        {CHAR_TRANSACTION_BUY, 14, 1034},
        {CHAR_TRANSACTION_BUY, 15, 1091},
        {CHAR_TRANSACTION_BUY, 17, 1090},
        {CHAR_TRANSACTION_BUY, 18, 1092},
        {CHAR_TRANSACTION_BUY, 19, 1093},
        {CHAR_TRANSACTION_CRAFT, 0, 1084},
        {CHAR_TRANSACTION_CRAFT, 4, 1084},
        {CHAR_TRANSACTION_CRAFT, 13, 1084},
        {CHAR_TRANSACTION_CRAFT, 16, 1084},
        {CHAR_TRANSACTION_CRAFT, 20, 1084},
        {CHAR_TRANSACTION_CRAFT, 0xFFFFFFFF, 1084},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VnTransactionErrorText(c.service, c.code), c.text)
            << "service " << c.service << " code " << c.code;
}

class VnTextTest : public vntest::VnTest {
protected:
    // Has to encode a tag exactly as Mark appends it, or the marked cases would differ even with
    // the tags in the right place.
    static std::u16string Literal(const char16_t* text) {
        return TextEncodeParams(8, TEXT_PARAM_STR1, text, 0u);
    }
    static std::u16string GoldText(uint32_t gold) { return ItemCliFormatGold(gold, 1); }
    static std::u16string Points(uint32_t points) {
        return TextEncodeParams(2507, TEXT_PARAM_NUM1, points, 0u);
    }
    // Writes to stat 13, the one VnFormatCostText compares with the cost in points.
    static void SetSkillPoints(uint32_t points) { CharCliCtx().stat[13][1] = points; }
    // Coded texts appended one after another, as a coded-text buffer joins them.
    static std::u16string Join(std::initializer_list<std::u16string> parts) {
        TextBuffer buffer;
        for (const std::u16string& part : parts)
            TextAppendCodedToBuffer(&buffer, part.c_str());
        return buffer.Ptr();
    }
};

TEST_F(VnTextTest, ACostMarksWhatThePlayerCannotPayAndSaysWhetherAllCanBePaid) {
    const std::u16string open = Literal(u"<c=@Warning>"), close = Literal(u"</c>");
    const std::u16string separator = TextEncode(9);
    // The first two numbers are the cost, carried and held what the player has. 500 gold against
    // 500 shows that an exact amount is enough. The last row falls short in both gold and points
    // with mark off, so it has no tags and still cannot be paid.
    struct Case {
        uint32_t gold, points, carried, held;
        bool mark;
        std::u16string text;
        bool payable;
    } cases[] = {
        {500, 0, 400, 0, true, Join({open, GoldText(500), close}), false},
        {500, 0, 400, 0, false, Join({GoldText(500)}), false},
        {500, 0, 500, 0, true, Join({GoldText(500)}), true},
        {100, 3, 500, 2, true, Join({open, Points(3), close, separator, GoldText(100)}), false},
        {100, 3, 500, 3, true, Join({Points(3), separator, GoldText(100)}), true},
        {900, 3, 500, 2, false, Join({Points(3), separator, GoldText(900)}), false},
    };
    for (const Case& c : cases) {
        SetGold(c.carried);
        SetSkillPoints(c.held);
        // A new buffer for each case, because the function appends to what is already there.
        TextBuffer buffer;
        const bool payable = VnFormatCostText(&buffer, c.gold, c.points, c.mark);
        EXPECT_EQ(std::u16string(buffer.Ptr()), c.text)
            << c.gold << " gold, " << c.points << " points, mark " << c.mark;
        EXPECT_EQ(payable, c.payable) << c.gold << " gold, " << c.points << " points";
    }
}

} // namespace

} // namespace vntext_test
