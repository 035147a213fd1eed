/*
 * Checks the store's price texts and regular prices against coded texts that the helpers below
 * build with the engine's own encoder, so whole strings are compared, text id and digits together.
 * The plain tests call the formatter directly. The fixture tests first set the cart's currency, or
 * apply shop data and discount flags, because regular prices and entry prices are worked out from
 * that shared state. The control tests create a frame, send it a record or a subtotal reply, and
 * read the coded text back from the frame. Amounts that are no numbers run through both the
 * formatter and the totals panel.
 */
#include "hv/ui/store/storeprice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/store/storetest.h"

namespace {

using storetest::StoreTest;

// Puts the amount into the text as a literal string; the closing 0u ends the parameter list.
std::u16string Coded(uint32_t id, const char16_t* amount) {
    return TextEncodeParams(id, TEXT_PARAM_STR1, amount, 0u);
}

// The regular price is the first nested text and the shown price the second; swapping them would
// strike out the wrong one. Both use one text id, since a record has one currency. The named
// strings keep the nested texts alive while the outer one is encoded from their pointers.
std::u16string Struck(uint32_t id, const char16_t* regular, const char16_t* shown) {
    const std::u16string a = Coded(id, regular), b = Coded(id, shown);
    return TextEncodeParams(STORE_TEXT_STRUCK, TEXT_PARAM_CODED1, a.c_str(), TEXT_PARAM_CODED1 + 1,
                            b.c_str(), 0u);
}

std::u16string CodedOf(uint32_t frameId) {
    std::u16string text;
    CtlTextMlGetCodedText(frameId, &text);
    return text;
}

TEST(StorePrice, AmountsInTheirCurrencysText) {
    struct Case {
        uint32_t currency;
        float amount;
        uint32_t textId;
        const char16_t* shown;
    } cases[] = {
        {2, 4.99f, STORE_TEXT_AMOUNT_COMMA, u"4,99"},  {3, 4.99f, STORE_TEXT_AMOUNT_3, u"4.99"},
        {1, 5.0f, STORE_TEXT_AMOUNT, u"5.00"},         {0, 1234.5f, STORE_TEXT_AMOUNT, u"1234.50"},
        {2, 0.005f, STORE_TEXT_AMOUNT_COMMA, u"0,00"}, // 0.005f lies just below 0.005
    };
    for (const Case& c : cases)
        EXPECT_EQ(StorePriceAmountText(c.currency, c.amount), Coded(c.textId, c.shown))
            << c.currency << " " << c.amount;
}

TEST(StorePrice, CurrencyZeroShowsTwoAmountsAndRegularPricesAreStruckThrough) {
    // Prices 0 and 1 are set to 1 and 2 so that a wrong index would show up in the text; only
    // prices 2 and 3 may appear, in that order.
    const StorePrice zero = {{1, 2, 3.5f, 4.25f}, 0, 9.0f}; // the regular price is not shown
    // The 2 is the value of STORE_TEXT_SEPARATOR, appended between the two amounts.
    std::u16string both = TextAppend(Coded(STORE_TEXT_AMOUNT_COMMA, u"3,50").c_str(), 2);
    both = TextConcatCoded(both.c_str(), Coded(STORE_TEXT_AMOUNT_3, u"4.25").c_str());
    EXPECT_EQ(StorePriceText(zero), both);

    const StorePrice struck = {{0, 4.99f, 0, 0}, 1, 9.99f};
    EXPECT_EQ(StorePriceText(struck), Struck(STORE_TEXT_AMOUNT, u"9.99", u"4.99"));
    const StorePrice plain = {{0, 4.99f, 0, 0}, 1, 0};
    EXPECT_EQ(StorePriceText(plain), Coded(STORE_TEXT_AMOUNT, u"4.99"));
}

// The cart's currency picks the regular price as much as the amount does: 4.49 leads to 8.99 in
// currency 2 but to 5.99 in currency 3. The match is exact, with no tolerance: 4.9900002f is the
// next single-precision value above 4.99f and already has no regular price. Currency 4 is out of
// range and gives 0.
TEST_F(StoreTest, RegularPricesByExactShownPrice) {
    struct Case {
        uint32_t currency;
        float shown;
        float regular;
    } cases[] = {
        {2, 4.49f, 8.99f}, {2, 6.74f, 8.99f}, {2, 4.99f, 0},     {3, 2.99f, 5.99f},
        {3, 4.49f, 5.99f}, {3, 4.95f, 0},     {0, 4.95f, 9.95f}, {1, 4.95f, 9.95f},
        {1, 4.99f, 9.99f}, {0, 7.49f, 9.99f}, {1, 5.0f, 0},      {1, 4.9900002f, 0},
        {4, 4.99f, 0},
    };
    for (const Case& c : cases) {
        m_cart.currency = c.currency;
        EXPECT_EQ(StoreGetRegularPrice(c.shown), c.regular) << c.currency << " " << c.shown;
    }
}

// The cart line halves a chapter entry's price (printed from the single-precision half);
// the details page shows the table price with the looked-up regular price.
TEST_F(StoreTest, CartLinesAndDetailsShowDiscountsDifferently) {
    ApplyShop(1, 0, {{2, {0, 6.99f, 0, 0}}, {40, {0, 4.99f, 0, 0}}, {3, {0, 5.0f, 0, 0}}});
    StoreShopCartSetFlags(STORE_FLAG_DISCOUNT_ALL | STORE_FLAG_DISCOUNT_2000);
    // 6.99f lies just below 6.99, so its half lies just below 3.495 and prints as 3.49, not 3.50.
    // The same happens to 4.99f, whose half prints as 2.49.
    EXPECT_EQ(StorePriceText(StorePriceOfCartLine(8)), Struck(STORE_TEXT_AMOUNT, u"6.99", u"3.49"));
    EXPECT_EQ(StorePriceText(StorePriceOfDetails(8)), Coded(STORE_TEXT_AMOUNT, u"6.99"));
    EXPECT_EQ(StorePriceText(StorePriceOfCartLine(63)),
              Struck(STORE_TEXT_AMOUNT, u"4.99", u"2.49"));
    EXPECT_EQ(StorePriceText(StorePriceOfDetails(63)), Struck(STORE_TEXT_AMOUNT, u"4.99", u"2.49"));
    // Entry 19 counts as discounted, but 5.00 has no regular price: nothing struck through.
    EXPECT_EQ(StorePriceText(StorePriceOfCartLine(19)), Coded(STORE_TEXT_AMOUNT, u"5.00"));
    // The shop data is not applied again: clearing the flags alone brings the full price back, so
    // the discount must be worked out on each request and not stored with the prices.
    StoreShopCartSetFlags(0);
    EXPECT_EQ(StorePriceText(StorePriceOfCartLine(8)), Coded(STORE_TEXT_AMOUNT, u"6.99"));
}

TEST_F(StoreTest, ThePriceTextShowsItsRecord) {
    const StorePrice first = {{0, 0, 0, 4.49f}, 3, 0};
    const uint32_t text = FrameCreate(Root(), 768, 1, StorePriceTextProc,
                                      reinterpret_cast<uintptr_t>(&first), nullptr);
    EXPECT_EQ(CodedOf(text), Coded(STORE_TEXT_AMOUNT_3, u"4.49"));
    // The new record changes the currency along with the amount, so the control has to choose the
    // text id anew and not just replace the digits.
    const StorePrice second = {{0, 0, 2.5f, 0}, 2, 0};
    FrameSendMsg(text, STORE_PRICE_MSG_SET, &second, nullptr);
    EXPECT_EQ(CodedOf(text), Coded(STORE_TEXT_AMOUNT_COMMA, u"2,50"));
    // Without a record the control stays blank; a price of 0.00 here would look like a real offer.
    const uint32_t empty = FrameCreate(Root(), 0x8300, 2, StorePriceTextProc, 0, nullptr);
    EXPECT_EQ(CodedOf(empty), u"");
}

TEST_F(StoreTest, TheTotalsPanelHidesEmptyMiddleRows) {
    const uint32_t panel = FrameCreate(Root(), 768, 1, StoreOrderTotalsProc, 0, nullptr);
    FrameSetRect(panel, {0, 0}, {300, 200});
    uint8_t reply[STORE_TOTALS_BYTES] = {};
    StoreU32(reply + STORE_TOTALS_CURRENCY, 3);
    // Zero shipping and a tax below zero both count as empty. The tax of -1 is also raised to
    // zero, so its hidden row holds "0.00" and not "-1.00".
    const float amounts[5] = {10.0f, 0.0f, 2.0f, -1.0f, 8.0f}; // subtotal ... total
    for (unsigned i = 0; i < 5; ++i)
        StoreF32(reply + STORE_TOTALS_AMOUNTS + 4 * i, amounts[i]);
    FrameSendMsg(panel, STORE_TOTALS_MSG_SET, reply, nullptr);
    // Rows stand in the order of the reply, while the child ids do not: the first amount, the
    // subtotal, goes to child 2 with label 7, and the third, the discount, to child 0 with label
    // 5.
    struct Row {
        uint32_t label;
        uint32_t amount;
        bool shown;
        const char16_t* text;
    } rows[] = {{7, 2, true, u"10.00"},
                {6, 1, false, u"0.00"},
                {5, 0, true, u"2.00"},
                {8, 3, false, u"0.00"},
                {9, 4, true, u"8.00"}};
    for (const Row& row : rows) {
        EXPECT_EQ(FrameIsShown(FrameGetChild(panel, row.label)) != 0, row.shown) << row.label;
        EXPECT_EQ(FrameIsShown(FrameGetChild(panel, row.amount)) != 0, row.shown) << row.amount;
        EXPECT_EQ(CodedOf(FrameGetChild(panel, row.amount)), Coded(STORE_TEXT_AMOUNT_3, row.text))
            << row.amount;
    }
}

// Amounts the store service sent that are no numbers, or too large to be one, as the pages get
// them from the shop data and subtotal replies (bytes, so NaN payloads survive).
std::vector<float> Unreadable() {
    // The last value is 2 to the power 24, the lowest positive amount refused; 16777215 is still
    // printed, as checked further down. The list holds both signs because a regular price below
    // zero is treated differently from one above it.
    std::vector<float> amounts = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  3.4e38f,
                                  -3.4e38f,
                                  16777216.0f};
    uint8_t bytes[4];
    StoreU32(bytes, 0xFFFFFFFF); // a NaN with every payload bit set
    amounts.push_back(LoadF32(bytes));
    return amounts;
}

// The sentence is spelled out again instead of using STORE_PRICE_UNREADABLE, so a change of the
// words in the header fails here.
std::u16string Words() {
    return TextEncodeParams(8, TEXT_PARAM_STR1, u"The store's price could not be read.", 0u);
}

TEST(StorePrice, AmountsThatAreNoNumbersAreSaidInWordsNeverPrinted) {
    for (float bad : Unreadable()) {
        for (uint32_t currency : {1u, 2u, 3u})
            EXPECT_EQ(StorePriceAmountText(currency, bad), Words()) << currency << " " << bad;
        const StorePrice shown = {{0, bad, 0, 0}, 1, 0};
        const StorePrice regular = {{0, 4.99f, 0, 0}, 1, bad};
        // Price 2 is a good amount and price 3 is not. One bad amount replaces the whole text, so
        // 3.50 must not appear beside the words.
        const StorePrice second = {{0, 0, 3.5f, bad}, 0, 0}; // currency 0 prints 2 and 3
        EXPECT_FALSE(StorePriceIsReadable(shown));
        EXPECT_EQ(StorePriceText(shown), Words()) << bad;
        EXPECT_EQ(StorePriceText(second), Words()) << bad;
        // A regular price counts only when it is above zero. NaN fails that comparison, as do the
        // negative values, so those records show a plain 4.99; positive infinity, 3.4e38 and
        // 16777216 pass it and turn the whole text into words.
        if (bad > 0)
            EXPECT_EQ(StorePriceText(regular), Words()) << "a struck-through " << bad;
        else
            EXPECT_EQ(StorePriceText(regular), Coded(STORE_TEXT_AMOUNT, u"4.99")) << bad;
    }
    // The largest amount still printed, and the amounts of currencies not shown.
    EXPECT_EQ(StorePriceAmountText(3, 16777215.0f), Coded(STORE_TEXT_AMOUNT_3, u"16777215.00"));
    const StorePrice other = {{std::numeric_limits<float>::infinity(), 5, 0, 0}, 1, 0};
    EXPECT_EQ(StorePriceText(other), Coded(STORE_TEXT_AMOUNT, u"5.00"));
}

TEST_F(StoreTest, TheTotalsPanelSaysInWordsWhichAmountsAreNoNumbers) {
    const uint32_t panel = FrameCreate(Root(), 768, 1, StoreOrderTotalsProc, 0, nullptr);
    FrameSetRect(panel, {0, 0}, {300, 200});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint8_t reply[STORE_TOTALS_BYTES] = {};
    StoreU32(reply + STORE_TOTALS_CURRENCY, 1);
    // Only the subtotal and the discount are numbers here. The discount of zero hides its row, but
    // the bad shipping and tax must keep theirs in view, or a total would seem to lack nothing.
    const float amounts[5] = {10.0f, std::numeric_limits<float>::infinity(), 0.0f, 3.4e38f, nan};
    for (unsigned i = 0; i < 5; ++i)
        StoreF32(reply + STORE_TOTALS_AMOUNTS + 4 * i, amounts[i]);
    EXPECT_FALSE(StoreTotalsAreReadable(reply));
    FrameSendMsg(panel, STORE_TOTALS_MSG_SET, reply, nullptr);
    struct Row {
        uint32_t label;
        uint32_t amount;
        bool shown;
        std::u16string text;
    } rows[] = {{7, 2, true, Coded(STORE_TEXT_AMOUNT, u"10.00")},
                {6, 1, true, Words()}, // shipping
                {5, 0, false, Coded(STORE_TEXT_AMOUNT, u"0.00")},
                {8, 3, true, Words()},  // tax
                {9, 4, true, Words()}}; // the total, never "0.00"
    for (const Row& row : rows) {
        EXPECT_EQ(FrameIsShown(FrameGetChild(panel, row.label)) != 0, row.shown) << row.label;
        EXPECT_EQ(CodedOf(FrameGetChild(panel, row.amount)), row.text) << row.amount;
    }
    // The subtotal of 10 stays from before, so replacing the other four leaves no bad amount in
    // the reply.
    for (unsigned i = 1; i < 5; ++i)
        StoreF32(reply + STORE_TOTALS_AMOUNTS + 4 * i, 1.0f);
    EXPECT_TRUE(StoreTotalsAreReadable(reply));
}

} // namespace

namespace {

// The amount is exactly what "%.2f" of the single-precision value prints, ties and all.
TEST(StorePrice, AmountsPrintAsTheCLibraryPrintsThem) {
    // The value is widened to double without loss and only then rounded, so the stored value
    // decides: 2.675f lies just below 2.675 and prints as 2.67. 0.125f is stored exactly and is a
    // true tie, settled by the library's rounding.
    std::vector<float> amounts = {0.005f, 0.015f, 0.125f, 2.675f, 1.005f, 99999.995f, 1e7f};
    // 7919 shares no factor with 100000, so the 2000 values all differ and spread over 0 to
    // 99.999. Most have a third decimal that forces rounding: i = 1 gives 7.919, printed as 7.92.
    for (uint32_t i = 0; i < 2000; ++i)
        amounts.push_back(float(i * 7919 % 100000) / 1000.0f);
    for (float amount : amounts) {
        char printed[64];
        std::snprintf(printed, sizeof(printed), "%.2f", double(amount));
        const std::u16string expected(printed, printed + std::strlen(printed));
        ASSERT_EQ(StorePriceAmountText(3, amount), Coded(STORE_TEXT_AMOUNT_3, expected.c_str()))
            << printed;
    }
}

} // namespace
