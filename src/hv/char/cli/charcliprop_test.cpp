// Agent properties against the scripted world and a recorder of the agent-view calls: the
// property switch as one table, with and without the synthetic-client flag, pools, status
// and equipment.
#include <gtest/gtest.h>

#include <vector>

#include "base/file/fileapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charclitestworld.h"
#include "hv/char/cli/charcliview.h"
#include "hv/const/constworld.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/mission/cli/msclisession.h"

namespace {

using charclitest::TestWorld;

// Filled in call order by RecordView and cleared inside many tests, so an index such as
// s_viewCalls[0] counts from the latest clear, not from the start of the test.
std::vector<CharCliViewCall> s_viewCalls;
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_propEvents;

void RecordView(const CharCliViewCall& call) {
    s_viewCalls.push_back(call);
}

// The record is read as 32-bit words. For UI_MSG_CHAR_BUNDLE_DROPPED only the first word is read,
// and 0 is stored in place of the second.
void RecordPropEvent(uint32_t msg, const void* record, void*) {
    const uint32_t* words = static_cast<const uint32_t*>(record);
    s_propEvents.push_back({msg, {words[0], msg == UI_MSG_CHAR_BUNDLE_DROPPED ? 0 : words[1]}});
}

// The agent-indexed tables grow to fit this id: after calls for agent 12 alone, agentPools has 13
// entries, which RecordWordsAndTheSynthFlag relies on.
constexpr uint32_t PROP_AGENT = 12;

class CharCliProps : public ::testing::Test {
protected:
    // The client state is reset before the scripted world and the recorders go in. The clock is
    // fixed at 5000 because pool values are worked out from a time the test passes in.
    void SetUp() override {
        CharCliReset();
        MissionCliResetForTest();
        m_world.Install();
        m_world.now = 5000;
        CharCliSetViewForTest(RecordView);
        CharCliSetBroadcastForTest(RecordPropEvent);
        s_viewCalls.clear();
        s_propEvents.clear();
    }
    void TearDown() override {
        // Head() is asked again on each pass, so the loop ends only because the removal notice
        // takes the object off charList. It runs while the world and the recorders are still
        // installed, since removal may call into them.
        while (CharCliChar* object = CharCliCtx().charList.Head()) {
            charclitest::NotifyChar(object, AGENT_NOTIFY_REMOVED);
        }
        CharCliSetViewForTest(nullptr);
        CharCliSetBroadcastForTest(nullptr);
        m_world.Uninstall();
        CharCliReset();
    }
    CharCliChar* MakeMonster(uint32_t agent) {
        // The bare subscript is there for its side effect: it gives the world an entry for the
        // agent before the factory builds the object.
        m_world.agents[agent];
        return charclitest::FactoryMake(agent, CHAR_CLASS_MONSTER_BASE + 1);
    }
    TestWorld m_world;
};

TEST_F(CharCliProps, PropertySwitchStoresAndCallsTheViewByKind) {
    // Each row holds the three inputs and the one view call expected from them, with 0 for
    // arguments the call leaves unset. For example, CHAR_PROP_TURN_4 with source 40 and value 9
    // must pass on 40 and drop the 9, while the two effect kinds differ only in b, 1 for on and 0
    // for off. The view counts pools its own way: pool 2 is its index 1.
    const struct {
        uint32_t kind, source, value;
        CharCliView call;
        uint32_t a, b, c;
    } cases[] = {
        {CHAR_PROP_1, 0, 0, CharCliView::Prop1, 0, 0, 0},
        {CHAR_PROP_3, 0, 0, CharCliView::Prop3, 0, 0, 0},
        {CHAR_PROP_TURN_4, 40, 9, CharCliView::Prop4, 40, 0, 0},
        {CHAR_PROP_EFFECT_ON, 0, 17, CharCliView::SetEffect, 17, 1, 0},
        {CHAR_PROP_EFFECT_OFF, 0, 17, CharCliView::SetEffect, 17, 0, 0},
        {CHAR_PROP_11, 0, 5, CharCliView::Prop11, 5, 0, 0},
        {CHAR_PROP_20, 40, 5, CharCliView::Prop20, 40, 5, 0},
        {CHAR_PROP_20_SELF, 40, 5, CharCliView::Prop20, PROP_AGENT, 5,
         0}, // the agent is its own source
        {CHAR_PROP_LEVEL, 0, 20, CharCliView::Prop36, 20, 0, 0},
        {CHAR_PROP_38, 40, 2, CharCliView::Prop38, 40, 2, 0},
        {CHAR_PROP_POOL01_MAX, 0, 480, CharCliView::SetPoolMax, 0, 480, 0},
        {CHAR_PROP_POOL2_MAX, 0, 60, CharCliView::SetPoolMax, 1, 60, 0},
        {CHAR_PROP_54, 40, 3, CharCliView::Prop54, 0, 3, 0},
        {CHAR_PROP_57, 0, 0, CharCliView::Prop45, 0, 0, 0},
        {CHAR_PROP_59, 0, 0, CharCliView::Prop59, 0, 0, 0},
        {CHAR_PROP_TURN_60, 40, 1, CharCliView::Prop60, 40, 1, 0},
        {CHAR_PROP_66, 0, 8, CharCliView::Prop66, 8, 0, 0},
    };
    for (const auto& c : cases) {
        s_viewCalls.clear();
        CharCliAgentProperty(c.kind, PROP_AGENT, c.source, c.value);
        // The log is cleared for each row, so a size of 1 rules out both a missing and an extra
        // call. It has to be an ASSERT, as the next line reads element 0.
        ASSERT_EQ(s_viewCalls.size(), 1u) << "kind " << c.kind;
        const CharCliViewCall& call = s_viewCalls[0];
        EXPECT_EQ(call.call, c.call) << "kind " << c.kind;
        EXPECT_EQ(call.agent, PROP_AGENT);
        EXPECT_EQ(call.a, c.a) << "kind " << c.kind;
        EXPECT_EQ(call.b, c.b) << "kind " << c.kind;
        EXPECT_EQ(call.c, c.c) << "kind " << c.kind;
    }
    // Kinds with nothing to show, or past 66: no call.
    s_viewCalls.clear();
    for (uint32_t kind :
         {uint32_t(CHAR_PROP_F5), uint32_t(CHAR_PROP_IMMOBILE), uint32_t(CHAR_PROP_PENDING_SOURCE),
          40u, uint32_t(CHAR_PROP_LAST_AGENT), uint32_t(CHAR_PROP_KINDS), 200u})
        CharCliAgentProperty(kind, PROP_AGENT, 0, 1);
    EXPECT_TRUE(s_viewCalls.empty());
    EXPECT_EQ(CharCliCtx().lastPropertyAgent, PROP_AGENT);
    // The 20 was stored by the CHAR_PROP_LEVEL row of the table; the kinds sent after it must
    // leave it alone.
    EXPECT_EQ(CharCliCtx().agentRecords[PROP_AGENT].level, 20u) << "kind 36 keeps the level";
}

TEST_F(CharCliProps, RecordWordsAndTheSynthFlag) {
    CharCliAgentProperty(CHAR_PROP_APPEARANCE, PROP_AGENT, 0, 0x1234);
    CharCliAgentProperty(CHAR_PROP_COMPONENT_FILE, PROP_AGENT, 4, 77);
    CharCliAgentProperty(CHAR_PROP_COMPONENT_COLOR, PROP_AGENT, 2, 88);
    // The pointer is read again near the end of the test, after the object is made, so the record
    // has to stay at the same address until then.
    const CharCliAgentRecord* record = CharCliAgentGetRecord(PROP_AGENT);
    EXPECT_EQ(record->appearanceData, 0x1234u);
    EXPECT_EQ(record->files[4], 77u);
    EXPECT_EQ(record->colors[2], 88u);
    EXPECT_EQ(s_viewCalls.size(), 3u);
    for (const CharCliViewCall& call : s_viewCalls)
        EXPECT_EQ(call.call, CharCliView::RefreshAppearance);

    // A component of 5 or more from the server is logged and ignored.
    s_viewCalls.clear();
    // For these two kinds the source argument is the component index and the value is the file or
    // colour. Index 4 was accepted above, and 5 is the first one refused.
    CharCliAgentProperty(CHAR_PROP_COMPONENT_FILE, PROP_AGENT, 5, 1);
    CharCliAgentProperty(CHAR_PROP_COMPONENT_COLOR, PROP_AGENT, 0xFFFF, 1);
    EXPECT_TRUE(s_viewCalls.empty());

    // With the synthetic-client flag only the pools, the object and the held values change.
    CharCliSetClientFlags(CHAR_CLIENT_FLAG_SYNTH);
    CharCliChar* object = MakeMonster(PROP_AGENT);
    // Cleared after the object is made, so that the empty check below covers just the four
    // property calls.
    s_viewCalls.clear();
    CharCliAgentProperty(CHAR_PROP_APPEARANCE, PROP_AGENT, 0, 0x9999);
    CharCliAgentProperty(CHAR_PROP_COMPOSITE_SKIP, PROP_AGENT, 0, 0x3);
    CharCliAgentProperty(CHAR_PROP_PENDING_SOURCE, PROP_AGENT, 0, 55);
    CharCliAgentProperty(CHAR_PROP_POOL01_MAX, PROP_AGENT, 0, 300);
    EXPECT_TRUE(s_viewCalls.empty());
    // Still the value from before the flag was set: 0x9999 was dropped.
    EXPECT_EQ(record->appearanceData, 0x1234u);
    EXPECT_EQ(object->m_compositeSkipMask, 3u);
    EXPECT_EQ(CharCliCtx().pendingSource, 55u);
    // The maximum is stored although the view heard nothing. Without the flag the same kind also
    // makes a SetPoolMax call, as the table test shows.
    EXPECT_EQ(CharCliCtx().agentPools[PROP_AGENT].pools[0].maximum, 300.0f);

    // An agent id past the u16 table changes nothing.
    CharCliAgentProperty(CHAR_PROP_APPEARANCE, 70000, 0, 1);
    // 70000 is above 65535. Had it been accepted, the table would have grown to 70001 entries
    // instead of staying at 13.
    EXPECT_EQ(CharCliCtx().agentPools.size(), PROP_AGENT + 1u);
}

// Kinds 23 to 27 only hold a value; the next 22 or 28 sends it and clears it. The seven held or
// sent values are all different, so each argument can be traced to the call it came from.
TEST_F(CharCliProps, PendingValuesAreConsumedOnce) {
    CharCliAgentProperty(CHAR_PROP_PENDING_23, PROP_AGENT, 0, 7);
    CharCliAgentProperty(CHAR_PROP_PENDING_24, PROP_AGENT, 0, 8);
    CharCliAgentProperty(CHAR_PROP_22, PROP_AGENT, 0, 1);
    CharCliAgentProperty(CHAR_PROP_22, PROP_AGENT, 0, 2);
    CharCliAgentProperty(CHAR_PROP_22_ALT, PROP_AGENT, 0, 3);
    CharCliAgentProperty(CHAR_PROP_PENDING_25, PROP_AGENT, 0, 9);
    CharCliAgentProperty(CHAR_PROP_PENDING_27, PROP_AGENT, 0, 10);
    CharCliAgentProperty(CHAR_PROP_22, PROP_AGENT, 0, 4); // 27 wins over 25
    ASSERT_EQ(s_viewCalls.size(), 4u);
    EXPECT_EQ(s_viewCalls[0].call, CharCliView::Prop22);
    // The 24 value travels in b and the 23 value in c, whatever order they arrived in.
    EXPECT_EQ(s_viewCalls[0].b, 8u);
    EXPECT_EQ(s_viewCalls[0].c, 7u);
    EXPECT_EQ(s_viewCalls[1].b + s_viewCalls[1].c, 0u) << "a second 22 sees nothing held";
    EXPECT_EQ(s_viewCalls[2].c, 0x10u) << "28 always adds 0x10";
    // With 25 or 27 held, the same property 22 goes out as Prop22D instead of Prop22, and b is the
    // 10 held by 27, not the 9 held by 25.
    EXPECT_EQ(s_viewCalls[3].call, CharCliView::Prop22D);
    EXPECT_EQ(s_viewCalls[3].b, 10u);
}

TEST_F(CharCliProps, FloatPropertiesMovePoolsAndCallTheView) {
    CharCliAgentProperty(CHAR_PROP_POOL2_MAX, PROP_AGENT, 0, 100);     // pool 2 maximum
    CharCliAgentProperty(CHAR_PROP_PENDING_SOURCE, PROP_AGENT, 0, 33); // pending source
    s_viewCalls.clear();
    CharCliAgentPropertyFloat(CHAR_PROP_POOL2_FRACTION, PROP_AGENT, 0, 0.5f);
    // A reference into the agent table. It stays good because every later call is for the same
    // agent, so the table has no reason to grow.
    const CharPool& pool2 = CharCliCtx().agentPools[PROP_AGENT].pools[2];
    EXPECT_FLOAT_EQ(CharPoolGetValue(pool2, m_world.now), 50.0f);
    // The change is a fraction of the maximum: -0.1 of 100 takes 10 from 50 and leaves 40.
    CharCliAgentPropertyFloat(CHAR_PROP_F16, PROP_AGENT, 40, -0.1f);
    EXPECT_FLOAT_EQ(CharPoolGetValue(pool2, m_world.now), 40.0f);
    CharCliAgentPropertyFloat(CHAR_PROP_POOL2_RATE, PROP_AGENT, 0, 0.01f); // one unit a second
    // Only the clock moves. The pool is worked out when it is read: 0.01 of 100 is 1 unit a
    // second, so 2000 ms turn 40 into 42.
    m_world.now += 2000;
    EXPECT_FLOAT_EQ(CharPoolGetValue(pool2, m_world.now), 42.0f);
    CharCliAgentPropertyFloat(CHAR_PROP_F17, PROP_AGENT, 40, 1.5f);
    // One call for each float property since the clear, in order: fraction, 16, rate, 17. The two
    // set-up calls were cleared away.
    ASSERT_EQ(s_viewCalls.size(), 4u);
    EXPECT_EQ(s_viewCalls[0].call, CharCliView::SetPoolFraction);
    EXPECT_EQ(s_viewCalls[0].a, 1u);
    EXPECT_EQ(s_viewCalls[1].call, CharCliView::PropF16);
    EXPECT_EQ(s_viewCalls[1].b, 33u) << "the pending source goes with 16";
    EXPECT_EQ(s_viewCalls[3].b, 0u) << "and is gone for 17";
    EXPECT_EQ(s_viewCalls[3].c, 1u);
    EXPECT_EQ(s_viewCalls[3].x, 1.5f);
}

TEST_F(CharCliProps, DeathEmptiesThePoolsBeforeTheViewHears) {
    CharCliChar* object = MakeMonster(PROP_AGENT);
    CharCliAgentSetPool1(PROP_AGENT, 0.5f, 0.1f);
    const CharCliAgentPools& entry = CharCliCtx().agentPools[PROP_AGENT];
    EXPECT_FLOAT_EQ(CharPoolGetValue(entry.pools[1], m_world.now), 0.5f);
    CharCliAgentSetStatus(PROP_AGENT, CHAR_STATUS_DEAD);
    for (const CharPool& pool : entry.pools) {
        // Read a second after the death, so a pool that was emptied but kept its rate would show a
        // value again.
        EXPECT_EQ(CharPoolGetValue(pool, m_world.now + 1000), 0.0f);
        EXPECT_EQ(pool.rate, 0.0f);
    }
    EXPECT_EQ(object->m_status, CHAR_STATUS_DEAD);
    EXPECT_EQ(CharCliAgentGetStatus(PROP_AGENT), CHAR_STATUS_DEAD);
    // SetPool comes from CharCliAgentSetPool1 and SetStatus from the death. Emptying the pools
    // makes no view call of its own.
    ASSERT_EQ(s_viewCalls.size(), 2u);
    EXPECT_EQ(s_viewCalls[0].call, CharCliView::SetPool);
    EXPECT_EQ(s_viewCalls[1].call, CharCliView::SetStatus);
    CharCliAgentSetStatusAlt(PROP_AGENT, 0);
    EXPECT_EQ(s_viewCalls.back().call, CharCliView::SetStatusAlt);
}

TEST_F(CharCliProps, EquipmentGoesToItsViewProp) {
    MakeMonster(PROP_AGENT);
    // The items are all different so that a swapped slot shows, and the 0 in slot 7 takes the
    // ClearEquipment path.
    const uint32_t items[9] = {101, 102, 103, 104, 105, 106, 107, 0, 109};
    CharCliAgentSetEquipmentAll(PROP_AGENT, items);
    // The view prop expected for each slot. The numbers part ways at slots 3 to 6: item 104 in
    // slot 3, for example, is shown and read back as prop 5.
    const uint32_t props[9] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
    ASSERT_EQ(s_viewCalls.size(), 9u);
    for (unsigned slot = 0; slot < 9; ++slot) {
        EXPECT_EQ(s_viewCalls[slot].call,
                  items[slot] ? CharCliView::SetEquipment : CharCliView::ClearEquipment);
        EXPECT_EQ(s_viewCalls[slot].a, props[slot]) << "slot " << slot;
        EXPECT_EQ(CharCliAgentGetEquipmentByProp(PROP_AGENT, props[slot]), items[slot]);
    }
    EXPECT_EQ(CharCliAgentGetBundle(PROP_AGENT), 0u) << "an undescribed item is no bundle";

    // Slots past 8 and agents without an object are logged and ignored.
    s_viewCalls.clear();
    CharCliAgentSetEquipment(PROP_AGENT, 9, 1);
    CharCliAgentSetEquipment(99, 0, 1);
    EXPECT_TRUE(s_viewCalls.empty());

    CharCliAgentSetMonsterClass(PROP_AGENT, 6);
    // The override is stored as a full class number, base + 6. Class 0 is a special case that
    // removes it, leaving plain 0 rather than the base.
    EXPECT_EQ(CharCliObjectOf(PROP_AGENT)->m_overrideClass, CHAR_CLASS_MONSTER_BASE + 6);
    CharCliAgentSetMonsterClass(PROP_AGENT, 0);
    EXPECT_EQ(CharCliObjectOf(PROP_AGENT)->m_overrideClass, 0u);
    CharCliAgentSetMonsterClass(98, 6); // unknown agent: logged
    ASSERT_EQ(s_viewCalls.size(), 2u);
    EXPECT_EQ(s_viewCalls[0].call, CharCliView::SetMonsterClass);
    EXPECT_EQ(s_viewCalls[1].call, CharCliView::ClearMonsterClass);
}

TEST_F(CharCliProps, SourceKindsTurnTheObjectTowardsTheSource) {
    CharCliChar* object = MakeMonster(PROP_AGENT);
    m_world.agents[40].point = {0, 10, 0, 0};
    CharCliAgentProperty(CHAR_PROP_TURN_50, PROP_AGENT, 40, 0);
    auto turns = m_world.Take("rotate");
    ASSERT_EQ(turns.size(), 1u);
    // The source lies straight along y from the monster, so the angle is atan2(10, 0), a quarter
    // turn or pi / 2. The second number is 2 pi / 3.
    EXPECT_FLOAT_EQ(turns[0].a, 1.5707964f);
    EXPECT_FLOAT_EQ(turns[0].b, 2.0943952f);
    EXPECT_EQ(object->m_targetPoint.y, 10.0f);
    // Emptied so that the rotate order from the first turn cannot be counted in the check at the
    // end.
    m_world.orders.clear();
    // CHAR_PROP_TURN_4 still has a view call to make, as the table test shows; the flag must only
    // hold back the rotate order.
    object->m_flags |= CharCliChar::FLAG_NO_TURN;
    CharCliAgentProperty(CHAR_PROP_TURN_4, PROP_AGENT, 40, 0);
    CharCliAgentProperty(CHAR_PROP_TURN_60, PROP_AGENT, 41, 0); // an agent the world does not know
    EXPECT_TRUE(m_world.Take("rotate").empty());
}

} // namespace

namespace {

// A costume hat whose set carries an aura, as an item the item client knows; 0 when the
// tables hold none.
uint32_t DescribeAuraHat(uint32_t itemId, uint32_t* aura) {
    // Sets count from 1. *aura is overwritten on each pass before the set is tested, so it means
    // something only when the return value is not 0.
    for (unsigned set = 1; set <= COSTUME_HAT_COUNT; ++set) {
        *aura = ConstCostumeGetHatValue(set);
        const uint32_t composite = ConstCostumeGetHat(set, 0);
        // The lookup has to lead back to the same set. If two sets shared a composite, the item
        // could resolve to the other one and show a different aura than the one returned.
        if (*aura >= CONST_AURAS || !composite || ConstCostumeFindHat(composite, 0) != set)
            continue;
        ItemCliDescribeBasic(itemId, composite, 27, 0, 0, 0, 0, 0, 1);
        return itemId;
    }
    return 0;
}

} // namespace

TEST_F(CharCliProps, CostumeAurasArePreloadedThenShown) {
    MakeMonster(PROP_AGENT);
    uint32_t aura = 0;
    // The item must be described before it is equipped, because its aura is found through its
    // composite.
    const uint32_t hat = DescribeAuraHat(400, &aura);
    ASSERT_NE(hat, 0u) << "the costume tables hold no hat with an aura";
    CharCliAgentSetEquipment(PROP_AGENT, 8, hat);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(ConstAuraGet(aura)->file, path);
    // Comparing the whole list also shows that the file was preloaded just once.
    EXPECT_EQ(m_world.preloads, std::vector<std::u16string>{path});
    ASSERT_EQ(s_viewCalls.size(), 2u);
    EXPECT_EQ(s_viewCalls[0].call, CharCliView::SetEffect);
    EXPECT_EQ(s_viewCalls[0].a, aura);
    EXPECT_EQ(s_viewCalls[0].b, 1u);
    // Taken off: the aura goes, nothing more is read.
    s_viewCalls.clear();
    // Item 0 empties the slot. The aura to switch off must come from what was worn before, as the
    // new item names none.
    CharCliAgentSetEquipment(PROP_AGENT, 8, 0);
    EXPECT_EQ(m_world.preloads.size(), 1u);
    ASSERT_EQ(s_viewCalls.size(), 2u);
    EXPECT_EQ(s_viewCalls[0].call, CharCliView::SetEffect);
    EXPECT_EQ(s_viewCalls[0].b, 0u);
    // The described hat lives in the item client, which the fixture does not reset, so the test
    // clears it here.
    ItemCliReset();
}
