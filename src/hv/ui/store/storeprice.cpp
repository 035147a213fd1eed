/*
 * Turns store prices and order totals into coded text and lays out the totals block. Prices start
 * from the tables in the cart's currency, gain a regular price when the entry is discounted, and
 * become text in StorePriceText, which StorePriceTextProc puts into a text control. The totals
 * frame owns five such controls and five labels, fills them from the raw reply, and stacks the
 * visible rows. Amounts pass a readability check before they are formatted, so an unreadable one
 * is replaced by a sentence. The totals frame must have been created before totals are set, since
 * setting them addresses its children by code.
 */
#include "hv/ui/store/storeprice.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/store/storeshopcart.h"

namespace {

// Labels are aligned right so that they end next to the amount column.
constexpr uint32_t TOTALS_LABEL_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_RIGHT;
constexpr uint32_t TOTALS_AMOUNT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t PLACE_LABEL = FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER;        // left, top
constexpr uint32_t PLACE_AMOUNT = FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH; // full width, top

// Rows in placement order: label child, amount child, amount index in the reply, always shown.
struct TotalsRow {
    uint32_t label;
    uint32_t amount;
    uint32_t index;
    bool always;
};
// From the top: subtotal, shipping, discount, tax, total. The child codes run in another order, so
// rows are found through this table and not by counting. Subtotal and total stay visible even at
// zero.
const TotalsRow TOTALS_ROWS[] = {
    {7, 2, 0, true}, {6, 1, 1, false}, {5, 0, 2, false}, {8, 3, 3, false}, {9, 4, 4, true},
};
// Indexed by child code minus TOTALS_FIRST_LABEL, not by row order: entry 2, the subtotal, is
// child 7, which the table above places first.
const uint32_t TOTALS_LABEL_TEXTS[] = {STORE_TEXT_TOTAL_DISCOUNT, STORE_TEXT_TOTAL_SHIPPING,
                                       STORE_TEXT_TOTAL_SUBTOTAL, STORE_TEXT_TOTAL_TAX,
                                       STORE_TEXT_TOTAL}; // children 5-9
constexpr uint32_t TOTALS_FIRST_LABEL = 5;
constexpr uint32_t TEXT_LITERAL = 8; // {literal}

// What stands where the store service sent an amount that is no number: said in words, never
// printed (the strings have no text for it).
std::u16string UnreadableText() {
    return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, STORE_PRICE_UNREADABLE, 0u);
}

// "%.2f" of the amount: the C library's conversion (correctly rounded from the value), without
// the formatter's parsing.
std::u16string Amount(float amount, bool comma) {
    char digits[STORE_AMOUNT_CHARS];
    // The conversion ignores the locale, so the separator is a point until the loop below swaps
    // it: 4.49 becomes "4.49" or "4,49". An amount too long for the buffer gives an empty text,
    // which is why callers check readability first.
    const auto [end, failed] = std::to_chars(digits, digits + STORE_AMOUNT_CHARS - 1,
                                             double(amount), std::chars_format::fixed, 2);
    std::u16string text;
    if (failed != std::errc())
        return text;
    text.reserve(size_t(end - digits));
    for (const char* c = digits; c != end; ++c)
        text += comma && *c == '.' ? u',' : char16_t(*c);
    return text;
}

// Without a cart the currency is 0, for which StorePriceText shows two amounts.
uint32_t CartCurrency() {
    const StoreShopCart* cart = StoreShopCartGet();
    return cart ? cart->currency : 0;
}

// Leaves regular at 0, which means that no struck price is shown.
StorePrice TablePrice(uint32_t entry) {
    StorePrice price = {};
    StoreGetPrices(entry, price.price);
    price.currency = CartCurrency();
    return price;
}

// Guards the index: a currency beyond the table counts as a price of 0.
float InCurrency(const StorePrice& price) {
    return price.currency < NET_SHOP_CURS ? price.price[price.currency] : 0.0f;
}

// The regular price must be taken first, because StoreGetHalfPrices then overwrites the amounts it
// is read from.
void Halve(StorePrice* price, uint32_t entry) {
    price->regular = InCurrency(*price);
    StoreGetHalfPrices(entry, price->price);
}

// Discounted cart lines for these entries show amounts from the half price table. Other discounted
// lines keep their amount and only have a regular price looked up for it.
bool HalvedOnCartLine(uint32_t entry) {
    return (entry >= 7 && entry <= 12) || entry == 14 || entry == 17 ||
           (entry >= 31 && entry <= 36) || entry == 63;
}

void TotalsCreate(uint32_t frameId) {
    // Amounts are created with parameter 0 and so have no text until totals arrive.
    for (uint32_t code = 0; code < 5; ++code)
        FrameCreate(frameId, TOTALS_AMOUNT_STYLE, code, StorePriceTextProc, 0, nullptr);
    for (uint32_t i = 0; i < 5; ++i) {
        // The create parameter is the address of this local pointer, which is good only within the
        // iteration.
        const char16_t* text = TextEncode(TOTALS_LABEL_TEXTS[i]);
        FrameCreate(frameId, TOTALS_LABEL_STYLE, TOTALS_FIRST_LABEL + i, CtlTextProc,
                    reinterpret_cast<uintptr_t>(&text), nullptr);
    }
}

void TotalsSet(uint32_t frameId, const uint8_t* reply) {
    const uint32_t currency = LoadU32(reply + STORE_TOTALS_CURRENCY);
    // An unknown currency would index past the price array. The rows keep what they showed before.
    if (currency >= NET_SHOP_CURS) {
        LogMsgA(2, "Store: totals in currency %u not shown", currency);
        return;
    }
    for (const TotalsRow& row : TOTALS_ROWS) {
        const float amount = LoadF32(reply + STORE_TOTALS_AMOUNTS + 4 * row.index);
        // An amount that is no number stays one, so its row says so in words.
        const bool readable = StoreAmountIsReadable(amount);
        StorePrice price = {};
        price.currency = currency;
        // A negative amount is shown as 0. NaN fails the comparison with 0 as well, so the
        // readable test is what carries it through to the text.
        price.price[currency] = amount > 0 || !readable ? amount : 0.0f;
        FrameSendMsg(FrameGetChild(frameId, row.amount), STORE_PRICE_MSG_SET, &price, nullptr);
        // A discount of 0 hides its row, while a subtotal of 0 stays. Label and amount are
        // switched together, which lets layout and measuring ask only the label.
        const int shown = row.always || amount > 0 || !readable ? 1 : 0;
        FrameShow(FrameGetChild(frameId, row.amount), shown);
        FrameShow(FrameGetChild(frameId, row.label), shown);
    }
    // New amounts measure anew: the rows and the page around them are laid out again.
    FrameInvalidateLayout(frameId);
    if (const uint32_t parent = FrameGetParent(frameId))
        FrameInvalidateLayout(parent);
}

FramePoint Measured(uint32_t child, float width, float height) {
    return FrameMeasure(child, {width, height});
}

// Rows stack from the top edge down; a hidden row takes no room.
void TotalsLayout(uint32_t frameId, const FrameLayoutMsg* msg) {
    const float g = FrameGetFontHeight(frameId) / 2;
    float widest = 0;
    for (const TotalsRow& row : TOTALS_ROWS) {
        if (FrameIsShown(FrameGetChild(frameId, row.label)))
            widest = std::max(widest, Measured(FrameGetChild(frameId, row.amount), msg->clientWidth,
                                               msg->clientHeight)
                                          .x);
    }
    FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
    for (const TotalsRow& row : TOTALS_ROWS) {
        const uint32_t label = FrameGetChild(frameId, row.label);
        const uint32_t amount = FrameGetChild(frameId, row.amount);
        if (!FrameIsShown(label))
            continue;
        // With a client width of 200, a widest amount of 50 and a gap of 8, labels get 142 and
        // amounts start at 150.
        const float room = msg->clientWidth - widest - g;
        FrameMarginsParams params = {1, room, 0, 0, 0, 0, 0};
        FramePlaceInMargins(label, PLACE_LABEL, &margins, &params);
        // The label takes the room (its text to the right); sizes are measured, not read
        // back: a rect placed now is not applied before the pass ends.
        const FramePoint placed = Measured(label, room, msg->clientHeight);
        // The left edge is moved in for the amount only and put back afterwards, so that the next
        // label starts at the edge again.
        const float left = margins.x1;
        FrameMarginsInset(room + g, FRAME_MARGINS_LEFT, &margins);
        FramePlaceInMargins(amount, PLACE_AMOUNT, &margins, nullptr);
        margins.x1 = left;
        // The taller of label and amount sets the row's height, and the gap below it is added to
        // the inset.
        const float taller =
            std::max(placed.y, Measured(amount, margins.x2 - margins.x1, msg->clientHeight).y);
        FrameMarginsInset(taller + g, FRAME_MARGINS_UPPER, &margins);
    }
}

// Must count the same rows as TotalsLayout. Three rows 16 high with a gap of 8 ask for 8 + 3 * 24
// = 80. Labels of 100 and amounts of 50 ask for a width of 174, which leaves the layout 116 for
// the labels.
void TotalsMeasure(uint32_t frameId, const FrameMeasureMsg* msg) {
    const float g = FrameGetFontHeight(frameId) / 2;
    // Labels in one column, amounts in the next: the widest of each side by side.
    float labels = 0, amounts = 0, height = g;
    for (const TotalsRow& row : TOTALS_ROWS) {
        const uint32_t label = FrameGetChild(frameId, row.label);
        if (!FrameIsShown(label))
            continue;
        const FramePoint a = Measured(label, msg->availWidth, msg->availHeight);
        const FramePoint b =
            Measured(FrameGetChild(frameId, row.amount), msg->availWidth, msg->availHeight);
        labels = std::max(labels, a.x);
        amounts = std::max(amounts, b.x);
        height += std::max(a.y, b.y) + g;
    }
    *msg->desired = {labels + amounts + 3 * g, height};
}

} // namespace

// Currency 2 is written with a comma and currency 3 has its own text. The rest, including
// currencies beyond the table, share the default.
std::u16string StorePriceAmountText(uint32_t currency, float amount) {
    if (!StoreAmountIsReadable(amount))
        return UnreadableText();
    switch (currency) {
    case 2:
        return TextEncodeParams(STORE_TEXT_AMOUNT_COMMA, TEXT_PARAM_STR1,
                                Amount(amount, true).c_str(), 0u);
    case 3:
        return TextEncodeParams(STORE_TEXT_AMOUNT_3, TEXT_PARAM_STR1, Amount(amount, false).c_str(),
                                0u);
    default:
        return TextEncodeParams(STORE_TEXT_AMOUNT, TEXT_PARAM_STR1, Amount(amount, false).c_str(),
                                0u);
    }
}

// Checks just the amounts that StorePriceText would print, so the two must change together.
// Currency 0 prints entries 2 and 3, and an unknown currency prints 0, which can be read. A
// regular price that is NaN or not above 0 counts as absent.
bool StorePriceIsReadable(const StorePrice& price) {
    if (price.currency == 0)
        return StoreAmountIsReadable(price.price[2]) && StoreAmountIsReadable(price.price[3]);
    if (price.currency >= NET_SHOP_CURS)
        return true;
    return StoreAmountIsReadable(price.price[price.currency]) &&
           (!(price.regular > 0) || StoreAmountIsReadable(price.regular));
}

std::u16string StorePriceText(const StorePrice& price) {
    // One unreadable amount replaces the whole text, so a good half is not shown beside a bad one.
    if (!StorePriceIsReadable(price))
        return UnreadableText();
    if (price.currency == 0) {
        // Currency 0 shows both the currency-2 and the currency-3 amount.
        std::u16string text = StorePriceAmountText(2, price.price[2]);
        text = TextAppend(text.c_str(), STORE_TEXT_SEPARATOR);
        const std::u16string second = StorePriceAmountText(3, price.price[3]);
        return TextConcatCoded(text.c_str(), second.c_str());
    }
    if (price.currency >= NET_SHOP_CURS)
        return StorePriceAmountText(price.currency, 0);
    const std::u16string shown = StorePriceAmountText(price.currency, price.price[price.currency]);
    if (!(price.regular > 0))
        return shown;
    const std::u16string regular = StorePriceAmountText(price.currency, price.regular);
    // The regular price is the first parameter and the price to pay the second.
    return TextEncodeParams(STORE_TEXT_STRUCK, TEXT_PARAM_CODED1, regular.c_str(),
                            TEXT_PARAM_CODED1 + 1, shown.c_str(), 0u);
}

// Returns 0 when no regular price is known. The comparisons are exact, so only a price holding the
// very same float matches, not one worked out by arithmetic. The currency matters: 4.49 leads to
// 8.99 in currency 2 but to 5.99 in currency 3.
float StoreGetRegularPrice(float price) {
    switch (CartCurrency()) {
    case 2:
        return price == 4.49f || price == 6.74f ? 8.99f : 0.0f;
    case 3:
        return price == 2.99f || price == 4.49f ? 5.99f : 0.0f;
    case 0:
    case 1:
        if (price == 4.95f)
            return 9.95f;
        return price == 4.99f || price == 7.49f ? 9.99f : 0.0f;
    default:
        return 0.0f;
    }
}

// In currency 1, a discounted line outside the halved entries at 4.99 keeps that amount and gets
// 9.99 as its regular price. If the lookup finds nothing, the line reads like an undiscounted one.
StorePrice StorePriceOfCartLine(uint32_t entry) {
    StorePrice price = TablePrice(entry);
    if (!StoreShopCartIsDiscounted(entry, 1))
        return price;
    if (HalvedOnCartLine(entry))
        Halve(&price, entry);
    else
        price.regular = StoreGetRegularPrice(InCurrency(price));
    return price;
}

// Differs from the cart line: only entry 63 is halved here, and it has to pass both discount
// checks. If it passes only the first, it shows the plain table price. Entry 7, halved in the
// cart, goes through the regular price lookup instead.
StorePrice StorePriceOfDetails(uint32_t entry) {
    StorePrice price = TablePrice(entry);
    if (!StoreShopCartIsDiscounted(entry, 0))
        return price;
    if (entry == 63) {
        if (StoreShopCartIsDiscounted(63, 1))
            Halve(&price, entry);
    } else {
        price.regular = StoreGetRegularPrice(InCurrency(price));
    }
    return price;
}

uint32_t StorePriceTextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->baseProc = CtlTextMlProc;
        *query->baseCreateParam = 0; // the record is ours; the text follows on creation
        return 0;
    }
    case FRAME_MSG_CREATE:
        // A parameter of 0 leaves the control without text until STORE_PRICE_MSG_SET arrives.
        if (const uintptr_t param = static_cast<const FrameCreateMsg*>(arg)->createParam)
            CtlTextMlSetText(hdr->frameId,
                             StorePriceText(*reinterpret_cast<const StorePrice*>(param)).c_str());
        return 0;
    // The price record is read only while the message is handled, so TotalsSet can pass a local
    // one.
    case STORE_PRICE_MSG_SET:
        CtlTextMlSetText(hdr->frameId,
                         StorePriceText(*static_cast<const StorePrice*>(arg)).c_str());
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

// Looks at the five amounts whether or not their rows would be shown, so a bad amount is found
// before anything is displayed. The currency is left to TotalsSet.
bool StoreTotalsAreReadable(const uint8_t* reply) {
    for (const TotalsRow& row : TOTALS_ROWS) {
        if (!StoreAmountIsReadable(LoadF32(reply + STORE_TOTALS_AMOUNTS + 4 * row.index)))
            return false;
    }
    return true;
}

uint32_t StoreOrderTotalsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        TotalsCreate(hdr->frameId);
        return 0;
    case STORE_TOTALS_MSG_SET:
        // The reply comes without a length, so the sender must supply the currency and five 4-byte
        // amounts, 20 bytes from STORE_TOTALS_AMOUNTS on.
        TotalsSet(hdr->frameId, static_cast<const uint8_t*>(arg));
        return 0;
    case FRAME_MSG_LAYOUT:
        TotalsLayout(hdr->frameId, static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    case FRAME_MSG_MEASURE:
        TotalsMeasure(hdr->frameId, static_cast<const FrameMeasureMsg*>(arg));
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}
