// The merchant window fed by the character channel as tools/gamepeer/vendor.gps plays it: the
// server's vendor messages go in through the channel's decoder, the window's requests come out
// encoded. The game view's part (opening the window on a service, replacing it on a new
// interaction) is played by a small opener here.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/ui/game/testkit/vntestkit.h"
#include "hv/ui/uierror.h"

namespace vnscenario_test {

namespace {

constexpr uint32_t STACK = 100;
constexpr uint32_t WEAPON = 110;
constexpr uint32_t MERCHANT = 900;

class VnScenarioTest : public vntest::VnTest {
protected:
    void SetUp() override {
        VnTest::SetUp();
        m_pointerNote = 0;
        // The inventory vendor.gps builds, by the item client's own writers.
        AddItem(90, {.type = 6});
        AddItem(91, {.type = 6});
        AddItem(WEAPON, {.value = 50});
        AddItem(STACK, {.value = 10, .flags = vntest::ITEM_FLAG_STACKABLE, .quantity = 20});
        for (uint32_t item = 120; item <= 123; ++item)
            AddItem(item, {.value = 1,
                           .type = 11,
                           .quantity = uint16_t(item == 120 ? 5 : 3),
                           .element = item <= 121 ? 29 : 24});
        Bag(0)->bagItem = ItemCliFindItem(90);
        Bag(1)->bagItem = ItemCliFindItem(91);
        Equip(WEAPON, 0);
        Place(STACK, 0, 0);
        for (uint32_t item = 120; item <= 123; ++item)
            Place(item, 1, item - 120);
        SetGold(5000);
        CharCliCtx().stat[13][1] = 1000;
        AddItem(21, {.value = 10});
        AddItem(22, {.value = 100, .flags = vntest::ITEM_FLAG_STACKABLE});
        AddItem(23, {.value = 1000});
        AddItem(30, {.flags = vntest::ITEM_FLAG_STACKABLE, .formula = 821, .formulaValue = 1});
        AddItem(31, {.formula = 314, .formulaValue = 1});
        for (uint32_t bagSlot = 0; bagSlot < 5; ++bagSlot)
            SetFlag(VnBagSlotGetPrefFlag(bagSlot), 1);
        // The game view's part: one window per interaction, each service a page of it.
        m_opener = MakeAt(0, 0, 0, 10, 10);
        FrameAddClass(m_opener, frtest::LogProc, 0);
        FrameRegisterMsg(m_opener, UI_MSG_CHAR_VENDOR);
        frtest::T().hooks[m_opener] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId != UI_MSG_CHAR_VENDOR)
                return ~0u;
            const auto* desc = static_cast<const VnTabDesc*>(arg);
            if (desc->fresh && m_window && FrameIsValid(m_window))
                FrameDestroy(m_window);
            if (!m_window || !FrameIsValid(m_window))
                m_window = FrameCreate(m_parent, 0x20, 54, VnFrameProc, 0, u"Vendor");
            FrameSendMsg(m_window, VN_FRAME_MSG_ADD_SERVICE, desc, nullptr);
            return 0;
        };
    }
    void Server(std::initializer_list<uintptr_t> slots) {
        ASSERT_TRUE(m_charLink->Link().Inject(slots)) << "message " << *slots.begin();
    }
    void Offer(uint32_t kind, const std::vector<uint32_t>& items, float factor) {
        uint32_t bits = 0;
        static_assert(sizeof(bits) == sizeof(factor));
        std::memcpy(&bits, &factor, sizeof(bits));
        Server({131, items.size(), uintptr_t(items.data())});
        Server({201, kind, bits});
    }
    uint32_t Page(int32_t code) const {
        return CtlPageGetPageFrame(FrameGetChild(m_window, VN_FRAME_CTL_PAGE), code);
    }
    static void Press(uint32_t page, uint32_t button) {
        FrameNotify(FrameGetChild(page, button), CTL_BTN_NOTIFY_CLICK, 0, 0);
    }
    uint32_t m_opener = 0;
    uint32_t m_window = 0;
};

TEST_F(VnScenarioTest, AMerchantsServicesAreBoughtSoldAndCraftedThroughTheChannel) {
    Server({195, MERCHANT});
    Offer(CHAR_TRANSACTION_BUY, {21, 22, 23}, 1.5f);
    Server({194, CHAR_TRANSACTION_SELL, 0});
    Offer(CHAR_TRANSACTION_CRAFT, {30, 31}, 1.0f);
    ASSERT_TRUE(m_window);
    const uint32_t buy = Page(0), sell = Page(1), craft = Page(2);
    ASSERT_TRUE(buy && sell && craft) << "one window with three tabs";
    EXPECT_FALSE(Page(3));

    // Buy one of item 21: 2 x 10 x 1.5 = 30 gold; the server's 203 plays the sound.
    Press(buy, 0);
    std::vector<vntest::Transaction> sent = Sent(75);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CHAR_TRANSACTION_BUY);
    EXPECT_EQ(sent[0].gold, 30u);
    EXPECT_EQ(sent[0].received, std::vector<uint32_t>{21});
    EXPECT_EQ(sent[0].receivedQuantities, std::vector<uint32_t>{1});
    Server({203, CHAR_TRANSACTION_BUY});
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{VN_SOUND_BOUGHT});
    // The second purchase is refused with error 3: text 1083 in the page's dialog.
    CtlFrameListSetSelection(FrameGetChild(buy, 2), 22);
    Press(buy, 0);
    ASSERT_EQ(Sent(75).size(), 1u);
    Server({197, CHAR_TRANSACTION_BUY, 3});
    EXPECT_TRUE(FrameGetChild(buy, 7)) << "the refusal";
    EXPECT_EQ(VnTransactionErrorText(CHAR_TRANSACTION_BUY, 3), 1083u);

    // Sell the whole stack of 20 (72), then, once it is back, 5 of it (75).
    EXPECT_EQ(VnItemGetItemId(FrameGetChild(sell, 2)), STACK);
    Press(sell, 1);
    sent = Sent(72);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].given, std::vector<uint32_t>{STACK});
    EXPECT_EQ(sent[0].goldReceived, 200u);
    Server({203, CHAR_TRANSACTION_SELL});
    VnQuantitySetValue(FrameGetChild(FrameGetChild(sell, 2), 6), 5);
    Press(sell, 1);
    sent = Sent(75);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].givenQuantities, std::vector<uint32_t>{5});
    EXPECT_EQ(sent[0].goldReceived, 50u);
    Server({203, CHAR_TRANSACTION_SELL});

    // Craft one of item 30: element 29 once, the smallest stack (121 of 3) given.
    EXPECT_EQ(VnItemGetItemId(FrameGetChild(craft, 4)), 30u);
    Press(craft, 0);
    sent = Sent(75);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CHAR_TRANSACTION_CRAFT);
    EXPECT_EQ(sent[0].given, std::vector<uint32_t>{121});
    EXPECT_EQ(sent[0].received, std::vector<uint32_t>{30});
    Server({203, CHAR_TRANSACTION_CRAFT});
    EXPECT_EQ(Sounds(), (std::vector<uint32_t>{VN_SOUND_SOLD, VN_SOUND_SOLD, VN_SOUND_CRAFTED}));

    // The next interaction replaces the window.
    const uint32_t first = m_window;
    Server({195, MERCHANT + 1});
    Offer(CHAR_TRANSACTION_BUY, {21}, 1.0f);
    EXPECT_FALSE(FrameIsValid(first));
    ASSERT_TRUE(FrameIsValid(m_window));
    EXPECT_TRUE(Page(0));
    EXPECT_FALSE(Page(1));
}

} // namespace

} // namespace vnscenario_test
