/*
 * Checks the buy page from the price formula up to the request it sends. The formula is tested as
 * a plain function; the other tests create the page in a frame, set the player's gold, select list
 * entries and read back what the child frames show. Requests and sounds are collected by the test
 * base, and server answers are imitated by broadcasting the answer messages. Gold is set before
 * the page opens, and a test that sends a request has to broadcast an answer before Buy can work
 * again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/ui/game/testkit/vntestkit.h"
#include "hv/ui/uierror.h"

namespace vnbuy_test {

namespace {

// Covers both rounding paths, the ties, and each reason for refusal: a negative factor, NaN,
// infinity, a product past 64 bits and one past the float range. Zero times NaN is NaN, so even a
// worthless item is refused then.
TEST(VnBuy, TheUnitPriceIsTwiceValueTimesFactorRoundedToEvenAndRefusesWhatIsNoPrice) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        uint32_t value;
        float factor;
        bool priced;
        uint64_t unit;
    } cases[] = {
        {10, 1.0f, true, 20},
        {0, 1.5f, true, 0},
        {1000, 1.5f, true, 3000},
        {1, 0.25f, true, 0}, // 0.5: to even
        {1, 0.75f, true, 2}, // 1.5: to even
        {5, 0.25f, true, 2}, // 2.5: to even
        {7, 0.25f, true, 4}, // 3.5: to even
        {2097151, 1.0f, true, 4194302},
        {3000000, 1.0f, true, 6000000}, // past the runtime's exact rounding
        {0xFFFFFFFF, 1.0f, true, 8589934592ull},
        {10, -0.0f, true, 0},
        {10, -1.0f, false, 0},
        {10, nan, false, 0},
        {10, inf, false, 0},
        {0, nan, false, 0},
        {1000000000, 1e10f, false, 0}, // past 64 bits
        {1000000000, 1e30f, false, 0}, // not finite in single precision
    };
    for (const Case& c : cases) {
        uint64_t unit = 0;
        EXPECT_EQ(VnUnitPrice(c.value, c.factor, &unit), c.priced) << c.value << " x " << c.factor;
        // A refused call leaves the output as it was, so the unit is compared for priced cases
        // alone.
        if (c.priced) {
            EXPECT_EQ(unit, c.unit) << c.value << " x " << c.factor;
        }
    }
}

// With factor 1 the unit prices are twice these values: 100, 200, 0 and 6000000000. The last is a
// valid 64-bit unit price, but no total can be made from it.
constexpr uint32_t CHEAP = 21;  // value 50
constexpr uint32_t STACK = 22;  // value 100, stackable
constexpr uint32_t FREE = 23;   // value 0
constexpr uint32_t BROKEN = 24; // value 3000000000: past 32 bits with factor 1

// These numbers repeat the child codes of the page and its items, which are local to the page's
// source. A code changed there must be changed here as well.
enum : uint32_t {
    BTN_BUY = 0,
    LIST = 2,
    GOLD_INV = 3,
    DETAIL = 4,
    DIALOG = 7,
};
constexpr uint32_t ITEM_GOLD = 4;
constexpr uint32_t ITEM_QUANTITY = 5;

class VnBuyTest : public vntest::VnTest {
protected:
    void SetUp() override {
        VnTest::SetUp();
        AddItem(CHEAP, {.value = 50});
        AddItem(STACK, {.value = 100, .flags = vntest::ITEM_FLAG_STACKABLE});
        AddItem(FREE, {.value = 0});
        AddItem(BROKEN, {.value = 3000000000u});
    }
    // Creates the page from a description that lives on the stack, then zeroes the id array behind
    // it. A page that read the ids later would find zeros and fail the tests.
    uint32_t Open(float factor = 1.0f) {
        VnTabDesc desc = Desc(CHAR_TRANSACTION_BUY, {CHEAP, STACK, FREE, BROKEN}, factor);
        m_page = FrameCreate(m_parent, 0, 0, VnBuyProc, reinterpret_cast<uintptr_t>(&desc), u"Buy");
        m_words.assign(m_words.size(), 0); // the page keeps no pointer into the description
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t Entry(uint32_t item) const { return CtlFrameListGetItemFrameId(Child(LIST), item); }
    uint32_t Detail() const { return Child(DETAIL); }
    uint32_t Quantity() const { return FrameGetChild(Detail(), ITEM_QUANTITY); }
    void Select(uint32_t item) const { CtlFrameListSetSelection(Child(LIST), item); }
    bool BuyEnabled() const { return FrameIsEnabled(Child(BTN_BUY)); }
    // Sends the click notification straight to the page, whether or not the button is enabled, so
    // it also exercises the checks inside Purchase().
    void Press() const { FrameNotify(Child(BTN_BUY), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    // The record holds the transaction kind first and a value second; the page uses the kind to
    // tell its own answers from those of other services.
    static void Answer(uint32_t msgId, uint32_t kind, uint32_t value = 0) {
        const uint32_t record[2] = {kind, value};
        FrameBroadcastMsg(msgId, record, nullptr);
    }
    uint32_t m_page = 0;
};

// With factor 1.5 the value 50 costs 50 x 1.5 x 2 = 150 and the value 100 costs 300. Four of the
// first make 600 in the detail, while the list entry stays at 150.
TEST_F(VnBuyTest, TheListShowsOneItemPricesAndTheDetailTheChosenQuantity) {
    SetGold(1000);
    ASSERT_TRUE(Open(1.5f));
    EXPECT_EQ(Gold(FrameGetChild(Entry(CHEAP), ITEM_GOLD)), 150u);
    EXPECT_EQ(Gold(FrameGetChild(Entry(STACK), ITEM_GOLD)), 300u);
    EXPECT_EQ(Gold(FrameGetChild(Entry(FREE), ITEM_GOLD)), 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Entry(BROKEN), ITEM_GOLD))) << "no price: no display";
    // The list selects its first entry by itself: the detail shows it.
    EXPECT_TRUE(FrameIsShown(Detail()));
    EXPECT_EQ(VnItemGetItemId(Detail()), CHEAP);
    EXPECT_EQ(VnQuantityGetValue(Quantity()), 1u);
    EXPECT_TRUE(FrameIsShown(Quantity())) << "1000 / 150 = 6 can be bought";
    EXPECT_TRUE(BuyEnabled());
    // The player picks 4: the detail prices 4, the list keeps its one-item price.
    FrameNotify(FrameGetChild(Quantity(), VN_QUANTITY_EDIT), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    CtlEditSetText(FrameGetChild(Quantity(), VN_QUANTITY_EDIT), u"4");
    FrameNotify(FrameGetChild(Quantity(), VN_QUANTITY_EDIT), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_EQ(Gold(FrameGetChild(Detail(), ITEM_GOLD)), 600u);
    EXPECT_EQ(Gold(FrameGetChild(Entry(CHEAP), ITEM_GOLD)), 150u);
    // A cleared selection empties and hides the detail.
    CtlFrameListClearSelection(Child(LIST));
    EXPECT_FALSE(FrameIsShown(Detail()));
    EXPECT_EQ(VnItemGetItemId(Detail()), 0u);
    EXPECT_FALSE(BuyEnabled());
}

// Each row gives the gold, the selected item, the highest quantity accepted, whether the quantity
// control is visible, and whether Buy is enabled.
TEST_F(VnBuyTest, TheQuantityLimitFollowsGoldAndTheCaps) {
    struct Case {
        uint32_t gold, item, limit;
        bool shown, affordable;
    } cases[] = {
        {99, CHEAP, 1, false, false}, // 100 each: never 0, but not affordable
        {100, CHEAP, 1, false, true}, // exactly one
        {350, CHEAP, 3, true, true},
        {100000, CHEAP, 10, true, true}, // not stackable: 10
        {100000, STACK, 250, true, true},
        {0, FREE, 10, true, true}, // free: the cap, always affordable
        {UINT32_MAX, BROKEN, 1, false, false},
    };
    for (const Case& c : cases) {
        SetGold(c.gold);
        ASSERT_TRUE(Open());
        Select(c.item);
        // Asks for the largest possible number, so the value read back is the limit itself.
        FrameSendMsg(Quantity(), VN_QUANTITY_MSG_SET, reinterpret_cast<const void*>(uintptr_t(~0u)),
                     nullptr);
        EXPECT_EQ(VnQuantityGetValue(Quantity()), c.limit) << c.gold << " gold, item " << c.item;
        EXPECT_EQ(FrameIsShown(Quantity()) != 0, c.shown) << c.gold << " gold, item " << c.item;
        EXPECT_EQ(BuyEnabled(), c.affordable) << c.gold << " gold, item " << c.item;
        FrameDestroy(m_page);
    }
}

// The unit price is 100, so 99 gold is one short, 500 allows five and shows the quantity control,
// and 50 turns Buy off again without a new selection.
TEST_F(VnBuyTest, AGoldChangeChecksTheDetailAgain) {
    SetGold(99);
    ASSERT_TRUE(Open());
    Select(CHEAP);
    EXPECT_FALSE(BuyEnabled());
    SetGold(500);
    EXPECT_TRUE(BuyEnabled());
    EXPECT_TRUE(FrameIsShown(Quantity()));
    EXPECT_EQ(Gold(FrameGetChild(Entry(CHEAP), ITEM_GOLD)), 100u) << "list entries keep one";
    SetGold(50);
    EXPECT_FALSE(BuyEnabled());
}

// Follows a request through its life: sent once, blocked while pending, released by the matching
// answer. Three items at 200 make the 600 gold expected in the request.
TEST_F(VnBuyTest, BuyingSendsOneRequestAndWaitsForItsAnswer) {
    SetGold(1000);
    ASSERT_TRUE(Open());
    Select(STACK);
    VnQuantitySetValue(Quantity(), 3);
    CtlEditSetText(FrameGetChild(Quantity(), VN_QUANTITY_EDIT), u"3");
    Press();
    std::vector<vntest::Transaction> sent = Sent(75);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CHAR_TRANSACTION_BUY);
    EXPECT_EQ(sent[0].gold, 600u);
    EXPECT_TRUE(sent[0].given.empty());
    EXPECT_EQ(sent[0].goldReceived, 0u);
    EXPECT_EQ(sent[0].received, std::vector<uint32_t>{STACK});
    EXPECT_EQ(sent[0].receivedQuantities, std::vector<uint32_t>{3});
    // A second press or a double click sends nothing while the first waits.
    EXPECT_FALSE(BuyEnabled());
    // The button is disabled here, but Press() goes past it, so what stops a second request is the
    // page's own check for a pending one.
    Press();
    FrameNotify(Entry(STACK), VN_ITEM_NOTIFY_DOUBLE_CLICK, 0, 0);
    EXPECT_TRUE(Sent(75).empty());
    // Another service's answer is not this page's.
    Answer(UI_MSG_CHAR_VENDOR_CLOSE, CHAR_TRANSACTION_SELL);
    EXPECT_FALSE(BuyEnabled());
    Answer(UI_MSG_CHAR_VENDOR_CLOSE, CHAR_TRANSACTION_BUY);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{VN_SOUND_BOUGHT});
    EXPECT_TRUE(BuyEnabled());
    // The same answer once more, now with nothing pending, must not play the sound again.
    Answer(UI_MSG_CHAR_VENDOR_CLOSE, CHAR_TRANSACTION_BUY);
    EXPECT_TRUE(Sounds().empty()) << "no request in flight";
    // A double click on a list entry presses Buy.
    FrameNotify(Entry(STACK), VN_ITEM_NOTIFY_DOUBLE_CLICK, 0, 0);
    EXPECT_EQ(Sent(75).size(), 1u);
}

// A refusal ends the pending request, so Buy works again, but it opens a dialog instead of playing
// the sound. The second refusal must destroy the first dialog, not stack another on it.
TEST_F(VnBuyTest, ARefusalShowsItsTextInOneDialog) {
    SetGold(1000);
    ASSERT_TRUE(Open());
    Select(CHEAP);
    Press();
    Answer(UI_MSG_CHAR_VENDOR_RESULT, CHAR_TRANSACTION_BUY, 3);
    const uint32_t first = Child(DIALOG);
    ASSERT_TRUE(first);
    EXPECT_TRUE(BuyEnabled()) << "the answer came";
    Press();
    Answer(UI_MSG_CHAR_VENDOR_RESULT, CHAR_TRANSACTION_BUY, 3);
    EXPECT_FALSE(FrameIsValid(first)) << "the earlier dialog is replaced";
    EXPECT_TRUE(Child(DIALOG));
    Answer(UI_MSG_CHAR_VENDOR_RESULT, CHAR_TRANSACTION_BUY, 3);
    EXPECT_TRUE(Sounds().empty());
}

// Both a description of another kind and a missing one must stop at the assertion in OnCreate; the
// strings are matched against the assertion text.
TEST_F(VnBuyTest, ThePageNeedsABuyDescription) {
    VnTabDesc sell = Desc(CHAR_TRANSACTION_SELL);
    EXPECT_DEATH(
        FrameCreate(m_parent, 0, 0, VnBuyProc, reinterpret_cast<uintptr_t>(&sell), nullptr),
        "service.service == CHAR_TRANSACTION_BUY");
    EXPECT_DEATH(FrameCreate(m_parent, 0, 0, VnBuyProc, 0, nullptr), "msg.createParam");
}

} // namespace

} // namespace vnbuy_test
