/*
 * Drives the trader sell page through its real frame procedure: the tests stock bags, open the
 * page, click its children, broadcast the trader's answers and then read back the requests sent
 * and the state of the buttons. The fixture keeps the current page in m_page, which its helpers
 * look children up in, so Open has to come before them. Request 74 asks for prices and quotes, 72
 * sells and 73 cancels a quote. Reading sent requests also consumes them, so a test sees what was
 * sent since its previous look.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "hv/item/itemname.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vntradesell_test {

namespace {

// Copies of the page's private child codes, and below them those of an item entry. They have to
// follow any renumbering in the page.
enum : uint32_t {
    BTN_QUOTE = 2,
    BTN_SELL = 3,
    DIALOG = 4,
    DETAIL = 5,
    INVENTORY = 6,
};
constexpr uint32_t ITEM_GOLD = 4;
constexpr uint32_t ITEM_BATCHES = 7;
constexpr uint32_t PACK = 10;
constexpr uint32_t FIRST = 100; // the trade goods: FIRST, FIRST + 1, ...

// Makes stackable goods whatever flags are passed, since the page counts in batches of a stack.
vntest::ItemSpec Goods(uint32_t type, uint32_t flags = 0, uint16_t quantity = 1) {
    return {.flags = flags | vntest::ITEM_FLAG_STACKABLE, .type = type, .quantity = quantity};
}

// A price or quote request (74) as the server reads it.
struct Request {
    uint32_t kind, flag;
    std::vector<uint32_t> given;
};
// Reads the fields by byte offset: kind at 4, flag at 8, the number of ids at 16 and the ids from
// 20 on. Two ids would sit at 20 and 24. The flag is 1 for a price request and 0 for a quote.
Request Decode(const std::vector<uint8_t>& r) {
    Request q = {LoadU32(&r[4]), LoadU32(&r[8]), {}};
    for (uint32_t i = 0; i < LoadU32(&r[16]); ++i)
        q.given.push_back(LoadU32(&r[20 + 4 * i]));
    return q;
}

class VnTradeSellTest : public vntest::VnTest {
public:
    // Three bags are enough for the largest test, whose 41 goods fill two bags of twenty and one
    // slot of the third.
    void SetUp() override {
        VnTest::SetUp();
        AddItem(PACK, {.type = 6, .name = u"pack"});
        for (uint32_t bagSlot = 0; bagSlot < 3; ++bagSlot) {
            Bag(bagSlot)->bagItem = ItemCliFindItem(PACK);
            SetFlag(VnBagSlotGetPrefFlag(bagSlot), 1);
        }
    }
    // Goods placed in order, twenty to a bag.
    void Stock(const std::vector<vntest::ItemSpec>& goods) {
        for (uint32_t i = 0; i < goods.size(); ++i) {
            AddItem(FIRST + i, goods[i]);
            Place(FIRST + i, i / vntest::BAG_SLOTS, i % vntest::BAG_SLOTS);
        }
    }
    // The descriptor carries the category first and the batch size second, the order in which the
    // page's OnCreate reads them.
    uint32_t Open(uint32_t category, uint32_t batch) {
        VnTabDesc desc = Desc(CHAR_TRANSACTION_TRADE_SELL);
        desc.values[0] = category;
        desc.values[1] = batch;
        m_page = FrameCreate(m_parent, 0, 0, VnTradeSellProc, reinterpret_cast<uintptr_t>(&desc),
                             u"TradeSell");
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t Entry(uint32_t item) const {
        uint32_t entry = 0;
        FrameSendMsg(Child(INVENTORY), VN_INVENTORY_MSG_GET_ITEM_FRAME,
                     reinterpret_cast<const void*>(uintptr_t(item)), &entry);
        return entry;
    }
    // Clicks the entry's own frame, so the selection reaches the page by way of the inventory
    // panel as it does for a player.
    void Pick(uint32_t item) const { FrameNotify(Entry(item), VN_ITEM_NOTIFY_CLICK, 0, 0); }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    void Press(uint32_t code) const { FrameNotify(Child(code), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    std::vector<Request> Requests() {
        std::vector<Request> out;
        for (const auto& r : SentChar(74))
            out.push_back(Decode(r));
        return out;
    }
    // Plays the trader's quote. The id is a parameter so that a test can also answer for an item
    // that was not asked about.
    static void Quote(uint32_t item, uint32_t price) {
        const uint32_t record[2] = {item, price};
        FrameBroadcastMsg(UI_MSG_CHAR_TRADER_VALUE, record, nullptr);
    }
    // Plays a vendor message for this service; value is the error code of a result and unused by a
    // success.
    static void Answer(uint32_t msgId, uint32_t value = 0) {
        const uint32_t record[2] = {CHAR_TRANSACTION_TRADE_SELL, value};
        FrameBroadcastMsg(msgId, record, nullptr);
    }
    // Quotes the picked item and sells it.
    void SellPicked(uint32_t item, uint32_t price) {
        Pick(item);
        Press(BTN_QUOTE);
        Quote(item, price);
        // A failed ASSERT leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(Enabled(BTN_SELL));
        Press(BTN_SELL);
    }
    void Remove(uint32_t item) { Unplace(item); }
    uint32_t m_page = 0;
};

// Each row is a category, an item and whether it should be listed. Rows differing in one flag or
// component value mark the borders of a rule: 2 components pass, 1 and 14 do not.
TEST_F(VnTradeSellTest, TheCategoryFilterTakesOnlyTheTradersGoods) {
    struct Case {
        uint32_t category;
        vntest::ItemSpec item;
        int components; // -1: none
        bool shown;
        bool target = false; // a component of items of type 0
    } cases[] = {
        {10, Goods(10), 5, true},
        {10, Goods(10), 2, true},
        {10, Goods(10), 1, false},
        {10, Goods(10), 14, false},
        {10, Goods(10), -1, false},
        {10, Goods(10, 0x100), 5, false},
        {11, Goods(11, 0x20), -1, true},
        {11, Goods(11), -1, false},
        {11, Goods(11, 0x120), -1, false},
        {14, Goods(14), -1, true},
        {14, Goods(31), -1, false},
        {31, Goods(31), -1, true},
        {257, Goods(8), -1, true, true},
        {257, Goods(8), -1, false}, // not a component
        {257, Goods(8, 0x800000), -1, false, true},
        {257, Goods(9), -1, false},
        {258, Goods(11, 0x20000), -1, true},
        {258, Goods(11, 0x20020), -1, false},
        {258, Goods(11), -1, false},
        {12, Goods(12), -1, false}, // a category the page does not know
    };
    uint32_t id = FIRST;
    for (const Case& c : cases) {
        ItemCliItem* item = AddItem(id, c.item);
        // An item code holds its kind from bit 20 up and its value below, so 5 components become
        // the kind shifted by 20 with 5 in the low bits.
        if (c.components >= 0)
            item->codes.insert(item->codes.begin(),
                               (uint32_t(ITEM_MOD_COMPONENTS) << 20) | uint32_t(c.components));
        if (c.target)
            item->codes.insert(item->codes.begin(), uint32_t(ITEM_MOD_TARGET_TYPE) << 20);
        // The filter answers true for hidden, hence the negation. Ids go up by one per row so that
        // no row sees the codes of another.
        EXPECT_EQ(!VnTradeSellFilter(id, c.category), c.shown)
            << "category " << c.category << " type " << c.item.type;
        ++id;
    }
    EXPECT_TRUE(VnTradeSellFilter(9999, 14)) << "no such item";
}

// Covers the price queue from creation to a later arrival: how ids are divided among requests,
// that hidden goods are left out, and that answers find their entries.
TEST_F(VnTradeSellTest, FortyGoodsArePricedInRequestsOfSixteenLastFirst) {
    std::vector<vntest::ItemSpec> goods(40, Goods(14));
    goods.push_back(Goods(31)); // not the trader's: neither shown nor priced
    Stock(goods);
    ASSERT_TRUE(Open(14, 1));
    const std::vector<Request> sent = Requests();
    ASSERT_EQ(sent.size(), 3u);
    std::vector<uint32_t> all;
    for (const Request& r : sent) {
        EXPECT_EQ(r.kind, CHAR_TRANSACTION_TRADE_SELL);
        EXPECT_EQ(r.flag, 1u);
        all.insert(all.end(), r.given.begin(), r.given.end());
    }
    EXPECT_EQ(sent[0].given.size(), 16u);
    EXPECT_EQ(sent[1].given.size(), 16u);
    EXPECT_EQ(sent[2].given.size(), 8u);
    // With 40 ids queued, the last sixteen begin at position 40 - 16 = 24. The final request holds
    // the eight left at the front of the queue.
    EXPECT_EQ(sent[0].given.front(), FIRST + 24) << "the last sixteen listed go first";
    EXPECT_EQ(sent[2].given.front(), FIRST);
    // Sorting removes the effect of sending from the back; the comparison then shows that every
    // shown item was asked for exactly once and the one of type 31 was not.
    std::sort(all.begin(), all.end());
    std::vector<uint32_t> expected(40);
    for (uint32_t i = 0; i < 40; ++i)
        expected[i] = FIRST + i;
    EXPECT_EQ(all, expected);
    // The price list reaches the entries; one added later is asked for alone.
    const uint32_t items[2] = {FIRST, FIRST + 1};
    // A price of 0 is the interesting one: the entry hides its gold display instead of showing 0.
    const uint32_t prices[2] = {70, 0};
    const CharCliIntListPairEvent list = {CHAR_TRANSACTION_TRADE_SELL, 2, items, prices};
    FrameBroadcastMsg(UI_MSG_CHAR_INT_LIST_PAIR, &list, nullptr);
    EXPECT_EQ(Gold(FrameGetChild(Entry(FIRST), ITEM_GOLD)), 70u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Entry(FIRST), ITEM_GOLD)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Entry(FIRST + 1), ITEM_GOLD)));
    AddItem(FIRST + 50, Goods(14));
    // Bag 2 has just its first slot taken by the 41st item, so slot 5 is free.
    Place(FIRST + 50, 2, 5);
    const std::vector<Request> later = Requests();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].given, std::vector<uint32_t>{FIRST + 50});
}

// With a batch of 10, the stack of 5 holds 5 / 10 = 0 batches and the stack of 25 holds 2. The
// count is visible for both, but the quote button is enabled for the second alone.
TEST_F(VnTradeSellTest, OnlyStacksHoldingABatchAreQuotedAndTheirCountSaysSo) {
    Stock({Goods(14, 0, 5), Goods(14, 0, 25)});
    ASSERT_TRUE(Open(14, 10));
    struct Case {
        uint32_t item, batches;
        bool quotable;
    } cases[] = {{FIRST, 0, false}, {FIRST + 1, 2, true}};
    for (const Case& c : cases) {
        const uint32_t text = FrameGetChild(Entry(c.item), ITEM_BATCHES);
        ASSERT_TRUE(text);
        EXPECT_TRUE(FrameIsShown(text)) << c.item;
        std::u16string shown;
        CtlTextGetCodedText(text, &shown);
        EXPECT_EQ(shown, TextEncodeParams(1044, TEXT_PARAM_NUM1, c.batches, 0u)) << c.item;
        Pick(c.item);
        EXPECT_EQ(Enabled(BTN_QUOTE), c.quotable) << c.item;
    }
    // Quote and sell one batch: the request gives the item, receives the quoted gold.
    Requests();
    Pick(FIRST + 1);
    Press(BTN_QUOTE);
    const std::vector<Request> quote = Requests();
    ASSERT_EQ(quote.size(), 1u);
    EXPECT_EQ(quote[0].flag, 0u);
    EXPECT_EQ(quote[0].given, std::vector<uint32_t>{FIRST + 1});
    Quote(FIRST + 1, 400);
    Press(BTN_SELL);
    // Selling is a different request from quoting. The player pays no gold and receives the quoted
    // 400.
    const std::vector<vntest::Transaction> sold = Sent(72);
    ASSERT_EQ(sold.size(), 1u);
    EXPECT_EQ(sold[0].gold, 0u);
    EXPECT_EQ(sold[0].given, std::vector<uint32_t>{FIRST + 1});
    EXPECT_EQ(sold[0].goldReceived, 400u);
}

// Runs the same sale three times, each ended by another signal, and checks that the sound plays
// once and that the success message sent afterwards has no further effect.
TEST_F(VnTradeSellTest, ASaleCompletesOnTheFirstOfItsThreeSignals) {
    struct Case {
        const char* what;
        void (*signal)(VnTradeSellTest*);
    } cases[] = {
        {"success", [](VnTradeSellTest*) { Answer(UI_MSG_CHAR_VENDOR_CLOSE); }},
        {"stack removed", [](VnTradeSellTest* t) { t->Remove(FIRST); }},
        {"stack below a batch",
         [](VnTradeSellTest*) {
             // 9 is one short of the batch of 10, the smallest drop that counts as a completed
             // sale.
             ItemCliFindItem(FIRST)->quantity = 9;
             const uint32_t item = FIRST;
             FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, &item, nullptr);
         }},
    };
    for (const Case& c : cases) {
        Stock({Goods(14, 0, 20)});
        ASSERT_TRUE(Open(14, 10));
        SellPicked(FIRST, 300);
        EXPECT_TRUE(Sounds().empty()) << c.what;
        // A change that still leaves a batch is no completion.
        ItemCliFindItem(FIRST)->quantity = 15;
        // At 15 the stack is smaller than before but still holds a batch, so the page has to keep
        // waiting.
        const uint32_t item = FIRST;
        FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, &item, nullptr);
        EXPECT_TRUE(Sounds().empty()) << c.what;
        c.signal(this);
        EXPECT_EQ(Sounds(), std::vector<uint32_t>{VN_SOUND_BOUGHT}) << c.what;
        Answer(UI_MSG_CHAR_VENDOR_CLOSE);
        EXPECT_TRUE(Sounds().empty()) << c.what << ": the later success finds the page idle";
        EXPECT_FALSE(Enabled(BTN_SELL)) << c.what;
        EXPECT_TRUE(SentChar(73).empty()) << c.what << ": a used quote is not cancelled";
        // Page and item are removed so that the next case starts with a fresh page and a stack of
        // 20.
        FrameDestroy(m_page);
        Unplace(FIRST);
    }
}

// Follows the ways a quote can end without a sale and expects one cancel for each: tab switch, new
// selection, shrunken stack and closed page.
TEST_F(VnTradeSellTest, AQuoteIsCancelledWhenThePlayerTurnsAway) {
    Stock({Goods(14, 0, 20), Goods(14, 0, 20)});
    ASSERT_TRUE(Open(14, 10));
    Pick(FIRST);
    Press(BTN_QUOTE);
    Quote(FIRST + 1, 5); // another item's quote
    EXPECT_FALSE(Enabled(BTN_SELL));
    Quote(FIRST, 5);
    EXPECT_TRUE(Enabled(BTN_SELL));
    EXPECT_TRUE(FrameIsShown(Child(DETAIL)));
    FrameSendMsg(m_page, VN_PAGE_MSG_TAB_SWITCHED, nullptr, nullptr);
    EXPECT_EQ(SentChar(73).size(), 1u);
    EXPECT_FALSE(Enabled(BTN_SELL));
    EXPECT_FALSE(FrameIsShown(Child(DETAIL)));
    // A selection change and closing the page cancel too.
    Press(BTN_QUOTE);
    // The press before this needed no new pick, because going idle keeps the selection. The quote
    // is still unanswered when the selection moves, and is cancelled all the same.
    Pick(FIRST + 1);
    EXPECT_EQ(SentChar(73).size(), 1u);
    Press(BTN_QUOTE);
    Quote(FIRST + 1, 5);
    // The quoted stack dropping below a batch loses the quote.
    ItemCliFindItem(FIRST + 1)->quantity = 3;
    const uint32_t item = FIRST + 1;
    FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, &item, nullptr);
    // The drop to 3 cancels the quote, and the button stays off because the selected stack itself
    // has become too small.
    EXPECT_EQ(SentChar(73).size(), 1u);
    EXPECT_FALSE(Enabled(BTN_QUOTE)) << "the stack holds no batch now";
    Pick(FIRST);
    Press(BTN_QUOTE);
    // Destroying the page with a request still open has to send the cancel too.
    FrameDestroy(m_page);
    EXPECT_EQ(SentChar(73).size(), 1u);
}

// The refusal is tried at both waiting points, first for the quote and then for the sale. The
// stack still holds 20, so after each the quote button has to be usable again.
TEST_F(VnTradeSellTest, ARefusalShowsItsTextAndGoesIdle) {
    Stock({Goods(14, 0, 20)});
    ASSERT_TRUE(Open(14, 10));
    Pick(FIRST);
    Press(BTN_QUOTE);
    Answer(UI_MSG_CHAR_VENDOR_RESULT, 3);
    EXPECT_TRUE(Child(DIALOG));
    EXPECT_TRUE(Enabled(BTN_QUOTE));
    SellPicked(FIRST, 10);
    Answer(UI_MSG_CHAR_VENDOR_RESULT, 3);
    EXPECT_TRUE(Enabled(BTN_QUOTE));
    EXPECT_FALSE(Enabled(BTN_SELL));
    // A refused sale must not sound like a completed one.
    EXPECT_TRUE(Sounds().empty());
}

} // namespace

} // namespace vntradesell_test
