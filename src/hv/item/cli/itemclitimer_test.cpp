// Item assignments through message 308 on the synchronised world clock: they end by
// themselves when their time runs out, at once for 0 seconds, and a new 308 replaces the
// running one.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "engine/agent/agtest.h"
#include "hv/item/cli/itemclitest.h"

namespace itemclitimertest {

using ViewCall = ItemCliViewCall;

// Only the assignee and taker calls matter here.
void RecordView(ItemCliView call, uint32_t agent, uint32_t value) {
    if (call == ItemCliView::SetAssignee || call == ItemCliView::GiveTo)
        ItemCliRecordView(call, agent, value);
}

constexpr uintptr_t ITEM = 300, AGENT = 41;

// Gives each test one item with a view in the world, and a recorder in place of the real view so
// that the calls sent to it can be compared.
class ItemCliAssignment : public agtest::AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        m_link = ItemCliOpenTestLink();
        ItemCliReset();
        ItemCliSetViewForTest(RecordView);
        ASSERT_TRUE(m_link->Inject({349, ITEM, 0x80001000u, 27, 0, 0, 0, 0, 0, 10}));
        ASSERT_TRUE(m_link->Inject({351, ITEM, 900, 3, uintptr_t(u"\x02F4"), 0}));
        agtest::CreateFields fields;
        fields.agent = AGENT;
        fields.def = HV_AGENTDEF_ITEM;
        fields.x = fields.y = 100;
        agtest::Rec record = agtest::CreateRecord(fields);
        // Puts the item's id into the agent's create record. The tests expect view calls that
        // carry AGENT, so they depend on this link between agent 41 and item 300.
        StoreU32(record.bytes.data() + 8, ITEM);
        ASSERT_EQ(agtest::Dispatch(record), 1);
        // Drops whatever the setup recorded, because the tests compare the whole call list.
        ItemCliViewCalls().clear();
    }
    void TearDown() override {
        ItemCliReset();
        ItemCliSetViewForTest(nullptr);
        ItemCliCloseTestLink(m_link);
        AgentTest::TearDown();
    }
    void Assign(uint32_t assignee, float seconds) {
        // The message carries the float's raw bits, so 1.5f travels as 0x3FC00000 and a NaN
        // arrives unchanged. A failed ASSERT here leaves only this helper, not the calling test.
        ASSERT_TRUE(m_link->Inject({308, ITEM, assignee, std::bit_cast<uint32_t>(seconds)}));
    }
    // Dereferences the lookup unchecked, so call it only while the item exists.
    bool Assigned() { return ItemCliFindItem(ITEM)->detail & ITEM_DETAIL_ASSIGNED; }
    TestMsgLink* m_link = nullptr;
};

TEST_F(ItemCliAssignment, EndsWhenItsTimeRunsOut) {
    Assign(55, 1.5f);
    EXPECT_TRUE(Assigned());
    Steps(1400);
    EXPECT_TRUE(Assigned()) << "100 ms before the end";
    Steps(100);
    EXPECT_FALSE(Assigned());
    // An exact match of the list also shows that assigning made no recorded call of its own.
    EXPECT_EQ(ItemCliViewCalls(), (std::vector<ViewCall>{{ItemCliView::SetAssignee, AGENT, 0}}));
    EXPECT_EQ(ItemCliCtx().assignTimers.Find(ITEM), nullptr) << "the timer went with it";
}

// No Steps call here: the 0 ms entry expires inside AddEntry, so the clock need not advance.
TEST_F(ItemCliAssignment, ZeroSecondsEndInsideTheHandler) {
    Assign(55, 0.0f);
    EXPECT_FALSE(Assigned()) << "ended before message 308 returned";
    EXPECT_EQ(ItemCliViewCalls(), (std::vector<ViewCall>{{ItemCliView::SetAssignee, AGENT, 0}}));
    EXPECT_EQ(ItemCliCtx().assignTimers.Find(ITEM), nullptr);
}

TEST_F(ItemCliAssignment, ASecondAssignmentReplacesTheFirst) {
    Assign(55, 1.0f);
    Steps(500);
    Assign(66, 2.0f);
    EXPECT_EQ(ItemCliFindItem(ITEM)->assignee, 66u);
    // The clock is now 1100 ms after the first assignment, past its end at 1000. The second began
    // at 500 and ends at 2500, which the next 1400 ms reach exactly.
    Steps(600);
    EXPECT_TRUE(Assigned()) << "the first timer's end is gone";
    Steps(1400);
    EXPECT_FALSE(Assigned());
}

TEST_F(ItemCliAssignment, HostileSecondsAreClamped) {
    struct Case {
        float seconds;
        uint32_t ms;
    };
    // The last case also takes the upper clamp: the nearest float to 4194.303, times 1000, comes
    // to 4194303.25.
    const Case cases[] = {{0.0015f, 2},
                          {-3.0f, 0},
                          {std::bit_cast<float>(0x7FC00000u), 0}, // NaN
                          {1e9f, 4194303},
                          {4194.303f, 4194303}};
    for (const Case& c : cases)
        EXPECT_EQ(ItemCliAssignMs(c.seconds), c.ms) << c.seconds;
    Assign(55, std::bit_cast<float>(0x7FC00000u));
    EXPECT_FALSE(Assigned()) << "NaN seconds end at once";
}

TEST_F(ItemCliAssignment, TakingOrDeletingTheItemEndsItsAssignment) {
    Assign(55, 5.0f);
    ItemCliViewCalls().clear();
    ASSERT_TRUE(m_link->Inject({344, ITEM, 9}));
    EXPECT_FALSE(Assigned());
    // The order matters: the assignee is cleared before the item is given to agent 9.
    EXPECT_EQ(ItemCliViewCalls(), (std::vector<ViewCall>{{ItemCliView::SetAssignee, AGENT, 0},
                                                         {ItemCliView::GiveTo, AGENT, 9}}))
        << "the item lying in the world goes to the taker once it is nobody's";
    EXPECT_EQ(ItemCliCtx().assignTimers.Find(ITEM), nullptr);
    Assign(55, 5.0f);
    ItemCliReset();
    EXPECT_EQ(ItemCliCtx().assignTimers.Find(ITEM), nullptr) << "reset flushes the timers";
    // Runs past the 5000 ms of the second assignment, so a timer that survived the reset would
    // come due here.
    Steps(6000); // nothing left to fire
}

} // namespace itemclitimertest
