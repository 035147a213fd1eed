// The trade cart over a small inventory: capacity, compaction, the quantity asked for a stack,
// locking, items refused twice, the summary, and a cart disabled while a quantity is asked.
#include "hv/ui/game/trade/gmtradecart.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/game/item/gmitemsplit.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"

namespace gmtradecarttest {

using ctltest::Note;

constexpr uint32_t FIRST = 40; // items 40-49 in bag 0, quantity 1
constexpr uint32_t STACK = 60; // five of them
// The kind both of DropOn's drag messages carry. It differs from GM_DRAG_KIND_CART_ENTRY (7), the
// kind of an entry dragged out of the cart.
constexpr uint32_t DRAG_ITEM = 5;

// Stands in for both sides of the cart: the Owner helpers and Send speak as its owner, DropOn and
// EntryAction as the player. The results are read back from the entries' frames and from the
// notifications collected in m_notes, which add up over a whole test.
class GmTradeCart : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_world = std::make_unique<invtest::World>();
        m_world->Bag(0, 20, 0);
        for (uint32_t i = 0; i < 10; ++i) {
            m_world->Item(FIRST + i, 23);
            m_world->Place(FIRST + i, 0, i);
        }
        m_world->Item(STACK, 23, 0, 5);
        m_world->Place(STACK, 0, 10);
        // The range also covers ids 50-59, which were never created, so the null check skips them.
        // The others each get a distinct name, 1040 for item 40 up to 1060 for the stack.
        for (uint32_t item = FIRST; item <= STACK; ++item) {
            if (ItemCliItem* known = ItemCliFindItem(item))
                known->baseName = TextEncode(1000 + item);
        }
        m_parent = MakeParent();
        // Style 0x300 leaves GM_CART_STYLE_DISABLED (0x1000) out, so the cart starts open to the
        // player.
        m_cart = FrameCreate(m_parent, 0x300, 8, GmTradeCartProc, 0, nullptr);
    }
    void TearDown() override {
        // The base's teardown runs before the world goes, the reverse of SetUp, so item lookups
        // made while it runs still have their inventory.
        UiControlTest::TearDown();
        m_world.reset();
    }
    uint32_t Entry(uint32_t i) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(m_cart, GM_CART_LIST), i);
    }
    // Gives 0 for an empty entry, which is how the tests tell that nothing was added.
    uint32_t Shown(uint32_t i) const {
        return FrameSendMsg(Entry(i), GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr, nullptr);
    }
    void OwnerAdds(uint32_t item, uint32_t quantity) {
        const uint32_t record[2] = {item, quantity};
        FrameSendMsg(m_cart, GM_CART_MSG_ADD_ENTRY, record, nullptr);
    }
    // The value travels in the argument pointer itself, not behind it, as DISABLE and SET_LOCKED
    // expect; the default 0 becomes a null argument for messages without one.
    void Send(uint32_t msg, uint32_t value = 0) {
        FrameSendMsg(m_cart, msg, reinterpret_cast<const void*>(uintptr_t(value)), nullptr);
    }
    // An item dropped on an entry; the accept code of its query.
    uint32_t DropOn(uint32_t i, uint32_t item) {
        uint32_t accept = 0;
        // The query carries the address of accept for the entry to fill; the drop below carries
        // the code itself in the same field. A code of 0 refuses the item, and no drop follows.
        FrameDragMsg query = {0, 0, DRAG_ITEM, &item, reinterpret_cast<uintptr_t>(&accept), 0, 0};
        IFrameSend(Entry(i), FRAME_MSG_DRAG_QUERY, &query, nullptr);
        if (accept) {
            FrameDragMsg drop = {0, 0, DRAG_ITEM, &item, accept, 0, 0};
            IFrameSend(Entry(i), FRAME_MSG_DROP, &drop, nullptr);
        }
        return accept;
    }
    // Notifies as the entry itself would: param 0 removes the entry, any other value is an item to
    // add.
    void EntryAction(uint32_t i, uint32_t param) {
        uint32_t out = 0;
        FrameNotify(Entry(i), GM_CART_ENTRY_ACTION, param, reinterpret_cast<uintptr_t>(&out));
    }
    // Keeps the order of arrival, which the clearing test relies on, and counts from the start of
    // the test, not from the last call.
    std::vector<Note> Removed() {
        std::vector<Note> kept;
        for (const Note& n : m_notes)
            if (n.child == m_cart && n.id == GM_CART_NOTIFY_REMOVED)
                kept.push_back(n);
        return kept;
    }
    size_t Added() {
        size_t n = 0;
        for (const Note& note : m_notes)
            n += note.child == m_cart && note.id == GM_CART_NOTIFY_PLAYER_ADDED;
        return n;
    }

    std::unique_ptr<invtest::World> m_world;
    uint32_t m_parent = 0;
    uint32_t m_cart = 0;
};

// The pointer's drag finds only frames that take drops: every entry, empty or filled, is one.
TEST_F(GmTradeCart, EveryEntryTakesDropsFromThePointer) {
    OwnerAdds(FIRST, 1);
    constexpr uint32_t MOUSE_DROP_TARGET = 0x8;
    for (uint32_t i = 0; i < 7; ++i) {
        ASSERT_TRUE(Entry(i));
        EXPECT_TRUE(FrameLookup(Entry(i))->mouseFlags & MOUSE_DROP_TARGET) << "entry " << i;
    }
}

TEST_F(GmTradeCart, HoldsSevenAndClearsFromTheLast) {
    // Eight items for seven places: item 47 finds no room and is dropped silently.
    for (uint32_t i = 0; i < 8; ++i)
        OwnerAdds(FIRST + i, 1);
    EXPECT_EQ(Shown(6), FIRST + 6);
    for (uint32_t i = 0; i < GM_CART_CAPACITY; ++i)
        EXPECT_EQ(Shown(i), FIRST + i);
    EXPECT_EQ(Added(), 0u) << "the owner's additions come back to nobody";
    // A full cart still accepts the query with 3; only the drop does nothing, so the code alone
    // does not prove an addition.
    EXPECT_EQ(DropOn(0, FIRST + 8), 3u);
    EXPECT_EQ(Added(), 0u) << "an eighth item does nothing";
    Send(GM_CART_MSG_CLEAR_ALL);
    const std::vector<Note> removed = Removed();
    ASSERT_EQ(removed.size(), 7u);
    EXPECT_EQ(removed[0].param1, FIRST + 6);
    EXPECT_EQ(removed[6].param1, FIRST);
    EXPECT_EQ(removed[6].param2, 1u);
    OwnerAdds(777, 0); // unknown to the item client: no stack, no entry
    EXPECT_EQ(Shown(0), 0u);
    OwnerAdds(FIRST + 9, 1);
    EXPECT_EQ(Shown(0), FIRST + 9) << "after clearing the first entry fills again";
    Send(GM_CART_MSG_NOTHING);
    Send(GM_CART_MSG_DROP_LAST);
    EXPECT_EQ(Shown(0), 0u);
    // The seven are those of the clearing above; item 49 adds none.
    EXPECT_EQ(Removed().size(), 7u) << "the last entry leaves without a notice";
}

TEST_F(GmTradeCart, AStackAsksHowManyAndTheAnswerIsAPlayerAddition) {
    EXPECT_EQ(DropOn(0, STACK), 3u);
    const uint32_t split = FrameGetChild(m_cart, GM_CART_SPLIT);
    ASSERT_TRUE(split);
    EXPECT_EQ(Shown(0), 0u);
    // Answers for the split window: two of the stack's five. Only now does the entry fill and the
    // owner hear of it.
    FrameNotify(split, GM_ITEM_SPLIT_NOTIFY_CHOSEN, STACK, 2);
    EXPECT_EQ(Shown(0), STACK);
    EXPECT_EQ(FrameSendMsg(Entry(0), GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 2u);
    ASSERT_EQ(Added(), 1u);
    // Refused by item, not by quantity: three of the five are still outside the cart.
    EXPECT_EQ(DropOn(1, STACK), 0u) << "an item in the cart is refused";
    EXPECT_EQ(DropOn(1, FIRST), 3u);
    EXPECT_EQ(Added(), 2u);
    std::u16string summary;
    CtlTextMlGetCodedText(FrameGetChild(m_cart, GM_CART_SUMMARY), &summary);
    const char16_t* one = nullptr;
    const char16_t* description = nullptr;
    ItemCliFormatItemText(FIRST, 255, 1, 0, &one, &description);
    ASSERT_TRUE(one);
    const std::u16string single = TextEncodeParams(75295, TEXT_PARAM_CODED1, one, 0);
    // The last unit is cut off before the search, so the match does not depend on how the text
    // ends inside the longer summary.
    EXPECT_NE(summary.find(single.substr(0, single.size() - 1)), std::u16string::npos)
        << "a single item is named with text 75295";
}

TEST_F(GmTradeCart, RemovingAnEntryMovesTheRestUpUnlessLocked) {
    for (uint32_t i = 0; i < 3; ++i)
        OwnerAdds(FIRST + i, 1);
    Send(GM_CART_MSG_SET_LOCKED, 1);
    EntryAction(1, 0);
    EXPECT_EQ(Shown(1), FIRST + 1) << "locked: nothing leaves";
    Send(GM_CART_MSG_SET_LOCKED, 0);
    // The entries go from 40, 41, 42 to 40, 42, empty. The single notice counted below also shows
    // that the locked attempt sent none.
    EntryAction(1, 0);
    EXPECT_EQ(Shown(0), FIRST);
    EXPECT_EQ(Shown(1), FIRST + 2);
    EXPECT_EQ(Shown(2), 0u);
    ASSERT_EQ(Removed().size(), 1u);
    EXPECT_EQ(Removed()[0].param1, FIRST + 1);
    // An item leaving its bag leaves the cart too.
    const uint32_t unplaced[4] = {invtest::OWNER, FIRST, 0, 0};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, unplaced, nullptr);
    EXPECT_EQ(Shown(0), FIRST + 2);
}

TEST_F(GmTradeCart, DisablingClosesTheQuantityAskedAndDropsALateAnswer) {
    EXPECT_EQ(DropOn(0, STACK), 3u);
    const uint32_t split = FrameGetChild(m_cart, GM_CART_SPLIT);
    ASSERT_TRUE(split);
    Send(GM_CART_MSG_DISABLE, 1);
    EXPECT_FALSE(FrameIsValid(split));
    // An answer already on its way is dropped, not added while disabled.
    const FrameNotifyMsg late = {split, GM_CART_SPLIT, GM_ITEM_SPLIT_NOTIFY_CHOSEN, STACK, 2};
    IFrameSend(m_cart, FRAME_MSG_CHILD_NOTIFY, &late, nullptr);
    EXPECT_EQ(Shown(0), 0u);
    EXPECT_EQ(Added(), 0u);
    EXPECT_EQ(DropOn(0, FIRST), 0u) << "a disabled cart takes nothing";
    // The entry's own way of adding an item is closed too, not just the drop.
    EntryAction(0, FIRST);
    EXPECT_EQ(Shown(0), 0u);
    OwnerAdds(FIRST, 300); // the owner still fills it; the count drawn stops at a full stack
    EXPECT_EQ(Shown(0), FIRST);
    EXPECT_EQ(FrameSendMsg(Entry(0), GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 250u);
}

// A listed item dropped into the cart joins the offer only after the marketplace question;
// disabling the cart closes the question, so a late answer adds nothing.
TEST_F(GmTradeCart, AListedItemJoinsTheOfferOnlyAfterTheMarketplaceQuestion) {
    // Every item except 42 counts as listed, so 40 and 41 raise the question and 42 does not.
    MarpSetListedQueryForTest([](uint32_t item) { return item != FIRST + 2; });
    // Restores the query when the test ends, even if an ASSERT returns early; otherwise the
    // replacement would stay for later tests.
    struct Unlist {
        ~Unlist() { MarpSetListedQueryForTest(nullptr); }
    } unlist;
    // Usable only until the first addition, since it expects Added() to be 0 before it presses a
    // button.
    const auto answer = [&](bool confirm) {
        const uint32_t question = FrameGetChild(m_cart, MARP_OPENER_CHILD);
        ASSERT_TRUE(question && FrameHasClass(question, MarpConfirmRemovalProc));
        EXPECT_EQ(Added(), 0u) << "nothing offered before the answer";
        FrameNotify(FrameGetChild(question, confirm ? MARP_CHILD_CONFIRM : MARP_CHILD_CANCEL),
                    CTL_BTN_NOTIFY_CLICK, 0, 0);
    };
    EXPECT_EQ(DropOn(0, FIRST), 3u);
    answer(false);
    EXPECT_EQ(Shown(0), 0u);
    EXPECT_EQ(Added(), 0u);
    // A cancelled question leaves nothing behind: the same item can be dropped again and asks
    // again.
    EXPECT_EQ(DropOn(0, FIRST), 3u);
    answer(true);
    EXPECT_EQ(Shown(0), FIRST);
    EXPECT_EQ(Added(), 1u);
    EXPECT_EQ(DropOn(1, FIRST + 2), 3u);
    EXPECT_EQ(Shown(1), FIRST + 2) << "an item not listed joins at once";
    EXPECT_EQ(FrameGetChild(m_cart, MARP_OPENER_CHILD), 0u);

    // Item 41 is listed, so its question is still open when the cart is disabled, and entry 2
    // stays empty.
    EXPECT_EQ(DropOn(2, FIRST + 1), 3u);
    const uint32_t question = FrameGetChild(m_cart, MARP_OPENER_CHILD);
    ASSERT_TRUE(question);
    Send(GM_CART_MSG_DISABLE, 1);
    EXPECT_FALSE(FrameIsValid(question));
    EXPECT_EQ(Shown(2), 0u);
}

} // namespace gmtradecarttest
