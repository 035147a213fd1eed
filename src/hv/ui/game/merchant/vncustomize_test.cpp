/*
 * Runs the customize page against a bag of five prepared items and checks which ones it lists,
 * when its button can be pressed and which transaction goes out. The fixture fills the bag in
 * SetUp, and Open then creates the page with a price. The tests click item frames and the button
 * by raising notifications, read the outgoing traffic through Sent, and play the reply with
 * Answer. Open has to come before the other page helpers, because they reach the page through
 * m_page.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vncustomize_test {

namespace {

enum : uint32_t {
    BTN_CUSTOMIZE = 1,
    DETAIL = 2,
    INVENTORY = 3,
    DIALOG = 5,
};
constexpr uint32_t ITEM_GOLD = 4;
constexpr uint32_t ITEM_MARK = 5;
constexpr uint32_t CUSTOMIZABLE = 0x2000000;
constexpr uint32_t PACK = 10;
constexpr uint32_t SWORD = 21;  // customizable
constexpr uint32_t SHIELD = 22; // customizable
constexpr uint32_t ARROWS = 23; // a stack: cannot be customized
constexpr uint32_t ROCK = 24;   // not customizable at all
constexpr uint32_t MINE = 25;   // customized already
constexpr uint32_t PRICE = 500;

class VnCustomizeTest : public vntest::VnTest {
public:
    void SetUp() override {
        VnTest::SetUp();
        AddItem(PACK, {.type = 6, .name = u"pack"});
        Bag(0)->bagItem = ItemCliFindItem(PACK);
        SetFlag(VnBagSlotGetPrefFlag(0), 1);
        AddItem(SWORD, {.flags = CUSTOMIZABLE});
        AddItem(SHIELD, {.flags = CUSTOMIZABLE});
        AddItem(ARROWS, {.flags = CUSTOMIZABLE | vntest::ITEM_FLAG_STACKABLE, .quantity = 3});
        AddItem(ROCK, {});
        AddItem(MINE, {.flags = CUSTOMIZABLE})->hasCustomText = true;
        // The slots follow the order of this list: SWORD lands in slot 0 and MINE in slot 4 of bag
        // 0.
        uint32_t at = 0;
        for (uint32_t item : {SWORD, SHIELD, ARROWS, ROCK, MINE})
            Place(item, 0, at++);
    }
    // The descriptor is a local whose address is the create parameter, so it is gone once this
    // returns; the page has to take what it needs while it is being created.
    uint32_t Open() {
        VnTabDesc desc = Desc(CHAR_TRANSACTION_CUSTOMIZE);
        desc.value = PRICE;
        m_page = FrameCreate(m_parent, 0, 0, VnCustomizeProc, reinterpret_cast<uintptr_t>(&desc),
                             u"Customize");
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    // Asks the inventory child for the item's frame; the result starts at 0, which is what an
    // unanswered request leaves.
    uint32_t Entry(uint32_t item) const {
        uint32_t entry = 0;
        FrameSendMsg(Child(INVENTORY), VN_INVENTORY_MSG_GET_ITEM_FRAME,
                     reinterpret_cast<const void*>(uintptr_t(item)), &entry);
        return entry;
    }
    bool Listed(uint32_t item) const {
        uint32_t shown = 0;
        FrameSendMsg(Child(INVENTORY), VN_INVENTORY_MSG_IS_ITEM_SHOWN,
                     reinterpret_cast<const void*>(uintptr_t(item)), &shown);
        return shown != 0;
    }
    void Pick(uint32_t item) const { FrameNotify(Entry(item), VN_ITEM_NOTIFY_CLICK, 0, 0); }
    bool Enabled() const { return FrameIsEnabled(Child(BTN_CUSTOMIZE)) != 0; }
    // Raises the click without looking at the enabled state, so a press on a disabled button
    // reaches the page too and the page itself has to refuse it.
    void Press() const { FrameNotify(Child(BTN_CUSTOMIZE), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    // The first word names the transaction kind the answer belongs to, the second carries the
    // result value.
    static void Answer(uint32_t msgId, uint32_t value = 0) {
        const uint32_t record[2] = {CHAR_TRANSACTION_CUSTOMIZE, value};
        FrameBroadcastMsg(msgId, record, nullptr);
    }
    uint32_t m_page = 0;
};

TEST_F(VnCustomizeTest, OnlyCustomizableOrCustomizedItemsAreListed) {
    ASSERT_TRUE(Open());
    struct Case {
        uint32_t item;
        bool listed, marked;
    } cases[] = {
        {SWORD, true, false}, {ARROWS, false, false}, {ROCK, false, false}, {MINE, true, true}};
    // ARROWS carries the customizable flag but is stackable, so it stays out; MINE is listed
    // because of its custom text and shows the mark. The mark is read for listed items alone,
    // since the others have no entry to look into.
    for (const Case& c : cases) {
        EXPECT_EQ(Listed(c.item), c.listed) << c.item;
        if (c.listed) {
            EXPECT_EQ(FrameIsShown(FrameGetChild(Entry(c.item), ITEM_MARK)) != 0, c.marked)
                << c.item;
        }
    }
}

TEST_F(VnCustomizeTest, CustomizingPaysThePriceWhenAffordable) {
    // One gold short, 499 against 500: the detail and its price show, but the button stays off.
    SetGold(PRICE - 1);
    ASSERT_TRUE(Open());
    Pick(SWORD);
    EXPECT_TRUE(FrameIsShown(Child(DETAIL)));
    EXPECT_EQ(Gold(FrameGetChild(Child(DETAIL), ITEM_GOLD)), PRICE);
    EXPECT_FALSE(Enabled());
    SetGold(PRICE);
    ASSERT_TRUE(Enabled()) << "the gold event decides again";
    Pick(MINE);
    EXPECT_FALSE(Enabled()) << "customized already";
    Pick(SWORD);
    ASSERT_TRUE(Enabled());
    Press();
    // A later Sent(72) is expected to be empty although this transaction went out, so the tests
    // rely on a call reporting just what is new.
    std::vector<vntest::Transaction> sent = Sent(72);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CHAR_TRANSACTION_CUSTOMIZE);
    EXPECT_EQ(sent[0].gold, PRICE);
    EXPECT_EQ(sent[0].given, std::vector<uint32_t>{SWORD});
    EXPECT_TRUE(sent[0].received.empty());
    // The transaction is still unanswered here, so the button is off and a second press must not
    // send it again.
    EXPECT_FALSE(Enabled());
    Press();
    EXPECT_TRUE(Sent(72).empty());
}

// A listed item is customized only after the marketplace question; one picked away from
// while the question was open is not.
TEST_F(VnCustomizeTest, AListedItemIsCustomizedOnlyAfterTheMarketplaceQuestion) {
    MarpSetListedQueryForTest([](uint32_t item) { return item == SWORD; });
    // The destructor resets the query even when a failed ASSERT leaves the test early, so it does
    // not leak into other tests.
    struct Unlist {
        ~Unlist() { MarpSetListedQueryForTest(nullptr); }
    } unlist;
    SetGold(PRICE);
    ASSERT_TRUE(Open());
    struct Case {
        const char* what;
        uint32_t answer; // the question's button
        uint32_t picked; // picked while the question is open; 0: none
        size_t sent;
    } cases[] = {{"cancelled", MARP_CHILD_CANCEL, 0, 0},
                 {"picked away from", MARP_CHILD_CONFIRM, SHIELD, 0},
                 {"confirmed", MARP_CHILD_CONFIRM, 0, 1}};
    // The cases share one page, and the confirmed one comes last: once it has sent its transaction
    // the button is off and another round would fail at Enabled.
    for (const Case& c : cases) {
        Pick(SWORD);
        ASSERT_TRUE(Enabled()) << c.what;
        Press();
        const uint32_t question = Child(MARP_OPENER_CHILD);
        ASSERT_TRUE(question && FrameHasClass(question, MarpConfirmRemovalProc)) << c.what;
        EXPECT_TRUE(Sent(72).empty()) << c.what << ": nothing before the answer";
        // With SHIELD picked, the question about SWORD no longer matches the selection, so
        // confirming it sends nothing.
        if (c.picked)
            Pick(c.picked);
        FrameNotify(FrameGetChild(question, c.answer), CTL_BTN_NOTIFY_CLICK, 0, 0);
        const std::vector<vntest::Transaction> sent = Sent(72);
        ASSERT_EQ(sent.size(), c.sent) << c.what;
        if (c.sent) {
            EXPECT_EQ(sent[0].given, std::vector<uint32_t>{SWORD});
        }
    }
}

TEST_F(VnCustomizeTest, AFailureKeepsTheButtonOffUntilTheSelectionChanges) {
    SetGold(PRICE);
    ASSERT_TRUE(Open());
    Pick(SWORD);
    Press();
    // The gold still covers the price, so it is the failed answer that keeps the button off, until
    // SHIELD is picked.
    Answer(UI_MSG_CHAR_VENDOR_RESULT, 3);
    EXPECT_TRUE(Child(DIALOG));
    EXPECT_FALSE(Enabled());
    Pick(SHIELD);
    EXPECT_TRUE(Enabled());
}

} // namespace

} // namespace vncustomize_test
