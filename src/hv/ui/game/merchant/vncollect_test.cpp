/*
 * Exercises the collector's page from outside: it opens the page over a simulated bag and checks
 * the transactions it sends and the state of its child frames. SetUp provides the bag and two
 * rewards; a test adds the sample with Trophy and stacks with Carry, then calls Open, and only
 * then Select and Press. Carry and Unplace after Open act as live inventory events that the open
 * page has to follow. Answer plays the server's reply, which ends the wait a request starts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vncollect_test {

namespace {

// Child codes by which the tests find the page's frames; they have to agree with the codes the
// page gives them.
enum : uint32_t {
    MISSING = 1,
    LIST = 4,
    DETAIL = 5,
    BTN_COLLECT = 6,
    DIALOG = 8,
};
constexpr uint32_t PACK = 10;
constexpr uint32_t TROPHY = 20; // the collector's sample: its quantity is the count needed
constexpr uint32_t REWARD = 30;
constexpr uint32_t REWARD2 = 31;
constexpr uint32_t STACK_A = 41;
constexpr uint32_t STACK_B = 42;
constexpr uint32_t OTHER = 43; // another definition
constexpr uint32_t TROPHY_DEF = 777;

class VnCollectTest : public vntest::VnTest {
public:
    void SetUp() override {
        VnTest::SetUp();
        AddItem(PACK, {.type = 6, .name = u"pack"});
        Bag(0)->bagItem = ItemCliFindItem(PACK);
        AddItem(REWARD, {.name = u"reward"});
        AddItem(REWARD2, {.name = u"reward 2"});
    }
    void Trophy(uint16_t needed, bool described = true) {
        ItemCliItem* trophy = AddItem(TROPHY, {.quantity = needed, .name = u"fang"});
        trophy->data.definition = TROPHY_DEF;
        if (!described)
            trophy->detail = 0;
    }
    // The definition is set before Place, so an open page that reacts to the placement already
    // sees which kind of item arrived.
    void Carry(uint32_t id, uint16_t quantity, uint32_t at, uint32_t definition = TROPHY_DEF) {
        AddItem(id, {.quantity = quantity})->data.definition = definition;
        Place(id, 0, at);
    }
    // A trophy of 0 opens the page without a sample. The description is a local, so the page has
    // to take what it needs while it is being created.
    uint32_t Open(uint32_t trophy = TROPHY) {
        VnTabDesc desc = Desc(CHAR_TRANSACTION_COLLECT, {REWARD, REWARD2});
        desc.values[0] = trophy;
        desc.text = u"";
        m_page = FrameCreate(m_parent, 0, 0, VnCollectProc, reinterpret_cast<uintptr_t>(&desc),
                             u"Collect");
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    bool CollectEnabled() const { return FrameIsEnabled(Child(BTN_COLLECT)) != 0; }
    // Raises the click notification directly; tests also call it while the button is disabled, to
    // check that nothing is sent.
    void Press() const { FrameNotify(Child(BTN_COLLECT), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    void Select(uint32_t item) const { CtlFrameListSetSelection(Child(LIST), item); }
    std::u16string Missing() const {
        std::u16string text;
        CtlTextGetCodedText(Child(MISSING), &text);
        return text;
    }
    static void Answer(uint32_t msgId, uint32_t value = 0) {
        const uint32_t record[2] = {CHAR_TRANSACTION_COLLECT, value};
        FrameBroadcastMsg(msgId, record, nullptr);
    }
    // Child looks frames up under this id, so the helpers work only after Open.
    uint32_t m_page = 0;
};

TEST_F(VnCollectTest, CollectGivesTheNeededCountSmallestStacksFirstOnce) {
    Trophy(10);
    // The two matching stacks hold 11 and 10 are needed: all 4 of STACK_B go first, then 6 of
    // STACK_A, leaving 1. The 20 of OTHER have another definition and don't count.
    Carry(STACK_A, 7, 0);
    Carry(STACK_B, 4, 1);
    Carry(OTHER, 20, 2, 5);
    ASSERT_TRUE(Open());
    Select(REWARD2);
    EXPECT_FALSE(FrameIsShown(Child(MISSING)));
    ASSERT_TRUE(CollectEnabled());
    Press();
    std::vector<vntest::Transaction> sent = Sent(75);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CHAR_TRANSACTION_COLLECT);
    EXPECT_EQ(sent[0].given, (std::vector<uint32_t>{STACK_B, STACK_A}));
    EXPECT_EQ(sent[0].givenQuantities, (std::vector<uint32_t>{4, 6}));
    EXPECT_EQ(sent[0].received, std::vector<uint32_t>{REWARD2});
    // No second request before the answer: the trophies would go twice.
    EXPECT_FALSE(CollectEnabled());
    Press();
    // A double click on the reward is the second way to ask for the exchange, and it has to
    // respect the wait as well.
    FrameNotify(CtlFrameListGetItemFrameId(Child(LIST), REWARD2), VN_ITEM_NOTIFY_DOUBLE_CLICK, 0,
                0);
    EXPECT_TRUE(SentChar(75).empty());
    EXPECT_TRUE(SentChar(72).empty());
    Answer(UI_MSG_CHAR_VENDOR_RESULT, 3);
    EXPECT_TRUE(Child(DIALOG));
    EXPECT_TRUE(CollectEnabled());
}

TEST_F(VnCollectTest, TheMissingCountFollowsTheCarriedStacks) {
    Trophy(10);
    Carry(STACK_A, 9, 0);
    ASSERT_TRUE(Open());
    Select(REWARD);
    EXPECT_TRUE(FrameIsShown(Child(MISSING)));
    // 10 needed less 9 carried leaves 1 in the text.
    EXPECT_EQ(Missing(),
              std::u16string(TextEncodeParams(969, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_CODED1,
                                              ItemCliGetItemName(TROPHY, 0, 1), 0u)));
    EXPECT_FALSE(CollectEnabled());
    // 9 + 4 = 13 covers the 10 needed; without STACK_A only 4 remain.
    Carry(STACK_B, 4, 1); // picked up
    EXPECT_FALSE(FrameIsShown(Child(MISSING)));
    EXPECT_TRUE(CollectEnabled());
    Unplace(STACK_A); // dropped
    EXPECT_TRUE(FrameIsShown(Child(MISSING)));
    EXPECT_FALSE(CollectEnabled());
    // A stack changing its size recounts.
    ItemCliFindItem(STACK_B)->quantity = 10;
    const uint32_t item = STACK_B;
    // The quantity was written straight into the item, so the page learns of it from this
    // broadcast.
    FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, &item, nullptr);
    EXPECT_TRUE(CollectEnabled());
}

TEST_F(VnCollectTest, AStackAnnouncedTwiceIsListedOnce) {
    Trophy(10);
    Carry(STACK_A, 10, 0);
    ASSERT_TRUE(Open());
    Select(REWARD);
    EXPECT_TRUE(CollectEnabled());
    // Repeats the placement of a stack already listed. A second entry for it would outlive Unplace
    // and keep Collect enabled.
    const uint32_t placed[4] = {vntest::PLAYER, STACK_A, 0, 0};
    FrameBroadcastMsg(ITEM_EVENT_PLACED, placed, nullptr);
    Unplace(STACK_A);
    EXPECT_FALSE(CollectEnabled()) << "the one stack is gone";
    EXPECT_TRUE(FrameIsShown(Child(MISSING)));
}

TEST_F(VnCollectTest, ATrophyNotDescribedYetShowsTheCountAndCollectsNothing) {
    // The 10 carried would cover the 3 needed, so only the absent description can keep the button
    // disabled.
    Trophy(3, false);
    Carry(STACK_A, 10, 0);
    ASSERT_TRUE(Open());
    Select(REWARD);
    EXPECT_FALSE(CollectEnabled());
    Press();
    EXPECT_TRUE(SentChar(75).empty());
}

TEST_F(VnCollectTest, WithoutATrophyTheChosenRewardIsHandedOut) {
    ASSERT_TRUE(Open(0));
    EXPECT_FALSE(Child(MISSING));
    Select(REWARD);
    ASSERT_TRUE(CollectEnabled());
    Press();
    std::vector<vntest::Transaction> sent = Sent(72);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].given.empty());
    EXPECT_EQ(sent[0].received, std::vector<uint32_t>{REWARD});
    Answer(UI_MSG_CHAR_VENDOR_CLOSE);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{VN_SOUND_CRAFTED});
}

TEST_F(VnCollectTest, ALowPageHidesTheDetailForTheList) {
    ASSERT_TRUE(Open(0));
    struct Case {
        float height;
        bool detail;
    } cases[] = {{500, true}, {200, false}};
    // One page goes from tall to low, so the second case checks that a detail already shown is
    // hidden again.
    for (const Case& c : cases) {
        FrameSetRect(m_page, {0, 0}, {400, c.height});
        Step();
        EXPECT_EQ(FrameIsShown(Child(DETAIL)) != 0, c.detail) << c.height;
    }
}

} // namespace

} // namespace vncollect_test
