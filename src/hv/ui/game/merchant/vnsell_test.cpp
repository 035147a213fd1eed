/*
 * Drives a real sell page and reads back the transactions it sends. SetUp fills one bag and equips
 * a weapon; a test then opens the page, picks an item, presses Sell and looks at the recorded
 * messages, where 72 is a sale without quantities and 75 one with them. Reading the records
 * removes them, so a later look sees only what was sent in between. After a sale the page stays
 * blocked until Answer plays the server's reply, so a test that sells twice on one page has to
 * answer first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnsell_test {

namespace {

constexpr uint32_t STACK = 71;  // 20 of value 7
constexpr uint32_t SINGLE = 72; // value 30
constexpr uint32_t FREE = 73;   // value 0
constexpr uint32_t WEAPON = 74; // equipped
constexpr uint32_t PACK = 79;
constexpr uint32_t EQUIPMENT = VN_INVENTORY_EQUIPMENT;

// These codes repeat the enums of vnsell.cpp, which are out of reach in its unnamed namespace, so
// a change there has to be made here too.
enum : uint32_t {
    BTN_SELL = 1,
    DETAIL = 2,
    INVENTORY = 3,
    DIALOG = 5,
    CONFIRM = 6,
};
constexpr uint32_t ITEM_GOLD = 4;
constexpr uint32_t ITEM_STACK = 5;
constexpr uint32_t ITEM_QUANTITY = 6;

class VnSellTest : public vntest::VnTest {
protected:
    void SetUp() override {
        VnTest::SetUp();
        AddItem(PACK, {.type = 6, .name = u"pack"});
        AddItem(STACK, {.value = 7, .flags = vntest::ITEM_FLAG_STACKABLE, .quantity = 20});
        AddItem(SINGLE, {.value = 30});
        AddItem(FREE, {.value = 0});
        AddItem(WEAPON, {.value = 50});
        // The order matters: STACK in the first place is what the page selects on opening, and
        // SINGLE is next in line when it leaves.
        Place(STACK, 0, 0);
        Place(SINGLE, 0, 1);
        Place(FREE, 0, 2);
        Equip(WEAPON, 0);
        Bag(0)->bagItem = ItemCliFindItem(PACK);
        SetFlag(VnBagSlotGetPrefFlag(0), 1);
    }
    uint32_t Open() {
        // The descriptor is a local whose address goes into the create call, so it is good only
        // until Open returns.
        VnTabDesc desc = Desc(CHAR_TRANSACTION_SELL);
        m_page =
            FrameCreate(m_parent, 0, 1, VnSellProc, reinterpret_cast<uintptr_t>(&desc), u"Sell");
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t Panel() const { return Child(INVENTORY); }
    uint32_t Detail() const { return Child(DETAIL); }
    uint32_t Quantity() const { return FrameGetChild(Detail(), ITEM_QUANTITY); }
    bool SellEnabled() const { return FrameIsEnabled(Child(BTN_SELL)); }
    // Sends the notification that a click gives, without going through the button's click message.
    void Press() const { FrameNotify(Child(BTN_SELL), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    // The panel's lists are keyed by bag slot plus 8, so bag 0 is found under 8, and the equipment
    // under 7.
    uint32_t List(uint32_t bagSlot) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(Panel(), 2),
                                          bagSlot == EQUIPMENT ? 7 : bagSlot + 8);
    }
    uint32_t Entry(uint32_t bagSlot, uint32_t item) const {
        return CtlFrameListGetItemFrameId(List(bagSlot), item);
    }
    void Pick(uint32_t bagSlot, uint32_t item) const {
        // Equipment is reached through its own button, which is checked and announced before the
        // entry is looked up; one that is already checked is left as it is.
        if (bagSlot == EQUIPMENT) {
            const uint32_t button = FrameGetChild(FrameGetChild(Panel(), 0), EQUIPMENT);
            if (!CtlBtnIsChecked(button)) {
                CtlBtnSetChecked(button, 1);
                FrameNotify(button, CTL_BTN_NOTIFY_CHECKED, 0, 0);
            }
        }
        FrameNotify(Entry(bagSlot, item), VN_ITEM_NOTIFY_CLICK, 0, 0);
    }
    // The record is two words, the service and a value. The value is the error code of a refusal
    // and stays 0 for a completed sale.
    static void Answer(uint32_t msgId, uint32_t kind, uint32_t value = 0) {
        const uint32_t record[2] = {kind, value};
        FrameBroadcastMsg(msgId, record, nullptr);
    }
    uint32_t m_page = 0;
};

TEST_F(VnSellTest, ASelectedStackIsOfferedWholeAtItsValue) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(VnItemGetItemId(Detail()), STACK) << "the panel selects the first item";
    EXPECT_TRUE(FrameIsShown(Detail()));
    EXPECT_EQ(VnQuantityGetValue(Quantity()), 20u);
    VnQuantitySetValue(Quantity(), 25);
    EXPECT_EQ(VnQuantityGetValue(Quantity()), 20u) << "the stack is the maximum";
    // The 25 was cut to 20, so the price is still 20 x 7 = 140.
    EXPECT_EQ(Gold(FrameGetChild(Detail(), ITEM_GOLD)), 140u);
    EXPECT_TRUE(FrameIsShown(Quantity()));
    EXPECT_TRUE(SellEnabled());
    // The list shows each stack's size and price.
    const uint32_t stackText = FrameGetChild(Entry(0, STACK), ITEM_STACK);
    EXPECT_TRUE(FrameIsShown(stackText));
    std::u16string text;
    CtlTextGetCodedText(stackText, &text);
    EXPECT_EQ(text, TextEncodeParams(1044, TEXT_PARAM_NUM1, 20u, 0u));
    EXPECT_EQ(Gold(FrameGetChild(Entry(0, STACK), ITEM_GOLD)), 140u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Entry(0, SINGLE), ITEM_STACK)));
    Pick(0, SINGLE);
    EXPECT_FALSE(FrameIsShown(Quantity())) << "a single item";
    EXPECT_EQ(Gold(FrameGetChild(Detail(), ITEM_GOLD)), 30u);
    Pick(0, FREE);
    EXPECT_FALSE(SellEnabled()) << "worth nothing: not for sale";
    // OnSellPressed does not look at the price, so a press that gets this far is stopped in Sell,
    // where 1 x 0 makes a total of 0.
    Press();
    EXPECT_TRUE(SentChar(72).empty());
}

TEST_F(VnSellTest, AWholeStackGoesWithoutQuantitiesAPartWithThem) {
    ASSERT_TRUE(Open());
    Press();
    std::vector<vntest::Transaction> sent = Sent(72);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CHAR_TRANSACTION_SELL);
    // This is the gold the player pays, none in a sale; the price is in goldReceived.
    EXPECT_EQ(sent[0].gold, 0u);
    EXPECT_EQ(sent[0].given, std::vector<uint32_t>{STACK});
    EXPECT_EQ(sent[0].goldReceived, 140u);
    EXPECT_TRUE(sent[0].received.empty());
    EXPECT_FALSE(SellEnabled()) << "one sale in flight";
    // The disabled button is not the only guard: OnSellPressed also returns while a request is
    // pending.
    Press();
    EXPECT_TRUE(SentChar(72).empty());
    // The reply ends the wait but does not take the stack out of the bag, so it stays selected and
    // a part of it can be sold next.
    Answer(UI_MSG_CHAR_VENDOR_CLOSE, CHAR_TRANSACTION_SELL);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{VN_SOUND_SOLD});
    EXPECT_TRUE(SellEnabled());
    // 5 of 20 is a part, so the sale goes out as 75 with its quantity, for 5 x 7 = 35 gold.
    VnQuantitySetValue(Quantity(), 5);
    Press();
    sent = Sent(75);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].given, std::vector<uint32_t>{STACK});
    EXPECT_EQ(sent[0].givenQuantities, std::vector<uint32_t>{5});
    EXPECT_EQ(sent[0].goldReceived, 35u);
    // A refusal ends the wait just as a completed sale does, but opens the dialog.
    Answer(UI_MSG_CHAR_VENDOR_RESULT, CHAR_TRANSACTION_SELL, 11);
    EXPECT_TRUE(Child(DIALOG)) << "the refusal";
    EXPECT_TRUE(SellEnabled());
}

TEST_F(VnSellTest, ValuableLookingItemsAskFirst) {
    // The flag rows try each bit of ITEM_FLAGS_ASK alone, and 0x100 shows that another bit does
    // not ask.
    struct Case {
        const char* what;
        void (*make)(ItemCliItem* item);
        bool asks;
    } cases[] = {
        {"plain", [](ItemCliItem*) {}, false},
        {"other flags", [](ItemCliItem* item) { item->data.flags = 0x100; }, false},
        {"flag 0x10", [](ItemCliItem* item) { item->data.flags = 0x10; }, true},
        {"flag 0x20000", [](ItemCliItem* item) { item->data.flags = 0x20000; }, true},
        {"in a set", [](ItemCliItem* item) { item->setMask = 1; }, true},
        {"customized", [](ItemCliItem* item) { item->hasCustomText = true; }, true},
    };
    for (const Case& c : cases) {
        ItemCliItem* single = ItemCliFindItem(SINGLE);
        // All cases change the same item, so its marks are cleared first; otherwise one case would
        // decide the next.
        single->data.flags = 0;
        single->setMask = 0;
        single->hasCustomText = false;
        c.make(single);
        ASSERT_TRUE(Open());
        Pick(0, SINGLE);
        Press();
        // Exactly one of two things must happen: the box opens and nothing is sent, or the sale
        // goes out with no box.
        EXPECT_EQ(Child(CONFIRM) != 0, c.asks) << c.what;
        EXPECT_EQ(SentChar(72).empty(), c.asks) << c.what;
        // Each case needs a new page, because one that has just sold would still be waiting for
        // its answer.
        FrameDestroy(m_page);
    }
    ASSERT_TRUE(Open());
    // The weapon has no flags, set or custom text here; being equipped is its one reason to ask.
    Pick(EQUIPMENT, WEAPON);
    EXPECT_EQ(VnItemGetItemId(Detail()), WEAPON);
    Press();
    const uint32_t confirm = Child(CONFIRM);
    ASSERT_TRUE(confirm) << "an equipped weapon";
    EXPECT_TRUE(SentChar(72).empty());
    // 11 is the value of NOTIFY_CONFIRMED in vnsell.cpp.
    FrameNotify(confirm, 11, 0, 0);
    std::vector<vntest::Transaction> sent = Sent(72);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].given, std::vector<uint32_t>{WEAPON});
    // A new selection closes a confirmation that is still open, selling nothing.
    Answer(UI_MSG_CHAR_VENDOR_CLOSE, CHAR_TRANSACTION_SELL);
    Press();
    ASSERT_TRUE(Child(CONFIRM));
    Pick(0, SINGLE);
    EXPECT_FALSE(Child(CONFIRM));
    EXPECT_TRUE(SentChar(72).empty());
}

// An item the marketplace lists is sold only once the player confirms it comes off, and then
// under the page's own rules: the plain single goes at once, the equipped weapon asks again.
TEST_F(VnSellTest, AListedItemIsSoldAfterTheMarketplaceQuestion) {
    MarpSetListedQueryForTest([](uint32_t id) { return id == SINGLE || id == WEAPON; });
    // The destructor resets the query even when a failed ASSERT leaves the test early, so later
    // tests do not find these items listed.
    struct Unlist {
        ~Unlist() { MarpSetListedQueryForTest(nullptr); }
    } unlist;
    ASSERT_TRUE(Open());
    Pick(0, SINGLE);
    Press();
    const uint32_t question = Child(MARP_OPENER_CHILD);
    ASSERT_TRUE(question && FrameHasClass(question, MarpConfirmRemovalProc));
    EXPECT_TRUE(SentChar(72).empty()) << "nothing before the answer";
    // Confirming runs the page's callback. SINGLE carries none of the marks SellOrAsk looks for,
    // so the sale is sent without a second question.
    FrameNotify(FrameGetChild(question, MARP_CHILD_CONFIRM), CTL_BTN_NOTIFY_CLICK, 0, 0);
    std::vector<vntest::Transaction> sent = Sent(72);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].given, std::vector<uint32_t>{SINGLE});
    Answer(UI_MSG_CHAR_VENDOR_CLOSE, CHAR_TRANSACTION_SELL);
    Pick(EQUIPMENT, WEAPON);
    Press();
    FrameNotify(FrameGetChild(Child(MARP_OPENER_CHILD), MARP_CHILD_CONFIRM), CTL_BTN_NOTIFY_CLICK,
                0, 0);
    EXPECT_TRUE(Child(CONFIRM)) << "the equipped weapon's own question follows";
    EXPECT_TRUE(SentChar(72).empty());
    // A cancelled question sells nothing.
    Pick(0, STACK);
    // Replaced after the pick and before the press, which is when the listing counts. Cancelling
    // must not run the callback.
    MarpSetListedQueryForTest([](uint32_t id) { return id == STACK; });
    Press();
    FrameNotify(FrameGetChild(Child(MARP_OPENER_CHILD), MARP_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICK, 0,
                0);
    EXPECT_FALSE(Child(MARP_OPENER_CHILD));
    EXPECT_TRUE(SentChar(72).empty());
}

TEST_F(VnSellTest, APartOfAStackTooBigForTheWireIsNotSent) {
    // Set before the page opens, so that the field's maximum is 300 and it accepts the 280 below.
    ItemCliFindItem(STACK)->quantity = 300; // the server's 16-bit stack
    ASSERT_TRUE(Open());
    VnQuantitySetValue(Quantity(), 280);
    Press();
    EXPECT_TRUE(SentChar(75).empty()) << "a quantity goes out as one byte";
    // Nothing was sent, so no request is pending and another quantity can be chosen.
    EXPECT_TRUE(SellEnabled());
    VnQuantitySetValue(Quantity(), 300);
    Press();
    std::vector<vntest::Transaction> sent = Sent(72);
    ASSERT_EQ(sent.size(), 1u) << "the whole stack needs no quantity";
    EXPECT_EQ(sent[0].goldReceived, 2100u);
}

TEST_F(VnSellTest, ASoldStackLeavingMovesTheSelection) {
    ASSERT_TRUE(Open());
    // The panel picks the next item by itself when the selected one leaves, and the page follows
    // through OnSelection.
    Unplace(STACK);
    EXPECT_EQ(VnItemGetItemId(Detail()), SINGLE);
    Unplace(SINGLE);
    Unplace(FREE);
    // With the bag empty the selection is cleared; the equipped weapon does not take its place.
    EXPECT_FALSE(FrameIsShown(Detail()));
    EXPECT_EQ(VnItemGetItemId(Detail()), 0u);
    EXPECT_FALSE(SellEnabled());
}

} // namespace

} // namespace vnsell_test
