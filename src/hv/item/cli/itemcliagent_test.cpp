// Items lying in the world: the agent system's create and remove messages for definition 4
// reach the item client's factory, which ties the agent to its item and makes and releases
// the item's view.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/agent/agtest.h"
#include "hv/item/cli/itemclitest.h"

namespace {

using agtest::CreateFields;
using agtest::Dispatch;
using agtest::Rec;

using ViewCall = ItemCliViewCall;

class ItemCliAgents : public agtest::AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        ItemCliReset(); // makes the context, which registers the factory
        ItemCliSetViewForTest(ItemCliRecordView);
        ItemCliViewCalls().clear();
    }
    void TearDown() override {
        ItemCliSetViewForTest(nullptr);
        AgentTest::TearDown();
    }
    // An item agent: the create message with the item id as the creation value.
    void CreateItemAgent(uint32_t agent, uint32_t item) {
        CreateFields fields;
        fields.agent = agent;
        fields.def = HV_AGENTDEF_ITEM;
        fields.x = 100;
        fields.y = 100;
        Rec record = agtest::CreateRecord(fields);
        StoreU32(record.bytes.data() + 8, item);
        ASSERT_EQ(Dispatch(record), 1);
    }
};

TEST_F(ItemCliAgents, AnAgentShowsItsItemUntilRemoved) {
    constexpr uint32_t ITEM = 300, AGENT = 41;
    ItemCliDescribeBasic(ITEM, 5000, 27, 0, 0, 0, 0, 0, 10);
    ItemCliItem* item = ItemCliFindItem(ITEM);
    item->detail |= ITEM_DETAIL_ASSIGNED;
    item->assignee = 77;
    CreateItemAgent(AGENT, ITEM);
    EXPECT_EQ(item->agentId, AGENT);
    const std::vector<ViewCall> made = {{ItemCliView::Create, AGENT, ITEM},
                                        {ItemCliView::SetAssignee, AGENT, 77}};
    EXPECT_EQ(ItemCliViewCalls(), made);

    ItemCliViewCalls().clear();
    ItemCliNotifyItemChanged(item);
    const std::vector<ViewCall> refreshed = {{ItemCliView::Refresh, AGENT, 0}};
    EXPECT_EQ(ItemCliViewCalls(), refreshed);

    ItemCliViewCalls().clear();
    ASSERT_EQ(Dispatch(Rec(AGENT_SRV_REMOVE).U32(AGENT)), 1);
    EXPECT_EQ(item->agentId, 0u);
    const std::vector<ViewCall> released = {{ItemCliView::Release, AGENT, 0}};
    EXPECT_EQ(ItemCliViewCalls(), released);
}

// The item id comes from the server: an unknown one makes an agent without a view.
TEST_F(ItemCliAgents, AnAgentOfAnUnknownItemHasNoView) {
    CreateItemAgent(42, 999);
    EXPECT_TRUE(ItemCliViewCalls().empty());
    ASSERT_EQ(Dispatch(Rec(AGENT_SRV_REMOVE).U32(42)), 1);
    EXPECT_TRUE(ItemCliViewCalls().empty());
}

} // namespace
