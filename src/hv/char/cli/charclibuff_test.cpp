// Buffs: sorted sources and targets per agent, the log-and-ignore answers to unexpected
// messages, and timed buffs on a simulated clock.
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "hv/char/cli/charcliapi.h"

namespace {

struct BuffSeen {
    uint32_t msg;
    uint32_t first;  // the agent, or the buff id of 0x10000056 and 0x10000057
    uint32_t second; // the buff id of the record, or the value
};
std::vector<BuffSeen> s_buffEvents;

void RecordBuff(uint32_t msg, const void* record, void*) {
    if (msg == UI_MSG_CHAR_BUFF_TARGET_REMOVE) {
        s_buffEvents.push_back({msg, uint32_t(reinterpret_cast<uintptr_t>(record)), 0});
        return;
    }
    const uint32_t* words = static_cast<const uint32_t*>(record);
    if (msg == UI_MSG_CHAR_BUFF_SOURCE_ADD || msg == UI_MSG_CHAR_BUFF_TARGET_ADD) {
        // The buff id is the third word of either record.
        const auto* event = static_cast<const CharCliBuffEvent*>(record);
        s_buffEvents.push_back({msg, event->agent, static_cast<const uint32_t*>(event->record)[2]});
        return;
    }
    s_buffEvents.push_back({msg, words[0], words[1]});
}

class CharCliBuffs : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeSimEnable();
        TimeSimStart(TIME_EPOCH_FILETIME, 5000);
        CharCliReset();
        CharCliSetBroadcastForTest(RecordBuff);
        s_buffEvents.clear();
    }
    void TearDown() override {
        CharCliSetBroadcastForTest(nullptr);
        TimeSimDisable();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    std::vector<uint32_t> TargetIds(uint32_t agent) {
        std::vector<uint32_t> ids;
        uint32_t iterator = 0;
        while (const CharCliBuffTarget* record = CharCliBuffTargetEnum(agent, &iterator))
            ids.push_back(record->buff);
        return ids;
    }
    PropContext* m_context = nullptr;
};

TEST_F(CharCliBuffs, ListsStaySortedAndDuplicatesAreLoggedOnce) {
    CharCliBuffTargetAdd(7, 3, 100, 1, 30);
    CharCliBuffTargetAdd(7, 3, 101, 1, 10);
    CharCliBuffTargetAdd(7, 3, 102, 1, 20);
    CharCliBuffTargetAdd(7, 4, 999, 1, 20); // the same id again: the first record stays
    EXPECT_EQ(TargetIds(7), (std::vector<uint32_t>{10, 20, 30}));
    uint32_t iterator = 1;
    EXPECT_EQ(CharCliBuffTargetEnum(7, &iterator)->skill, 102u);
    EXPECT_EQ(s_buffEvents.size(), 3u);

    CharCliBuffSourceAdd(7, 3, 100, 2, 30);
    CharCliBuffSourceAdd(8, 3, 101, 2, 10);
    CharCliBuffSourceAdd(8, 3, 101, 2, 10);
    iterator = 0;
    EXPECT_EQ(CharCliBuffSourceEnum(3, &iterator)->targetAgent, 8u);
    EXPECT_EQ(CharCliBuffSourceEnum(3, &iterator)->buff, 30u);
    EXPECT_EQ(CharCliBuffSourceEnum(3, &iterator), nullptr);
    EXPECT_EQ(CharCliBuffSourceEnum(99, &iterator), nullptr) << "no state";
}

TEST_F(CharCliBuffs, RemovalsAndTheirEvents) {
    CharCliBuffSourceAdd(7, 3, 100, 2, 30);
    CharCliBuffTargetAdd(7, 3, 100, 2, 30);
    s_buffEvents.clear();
    const struct {
        bool source;
        uint32_t agent, buff;
        bool removed;
    } cases[] = {
        {true, 9, 30, false}, // no state
        {true, 3, 31, false}, // not on the agent
        {true, 3, 30, true},   {true, 3, 30, false}, {false, 9, 30, false},
        {false, 7, 31, false}, {false, 7, 30, true},
    };
    for (const auto& c : cases) {
        s_buffEvents.clear();
        if (c.source)
            CharCliBuffSourceRemove(c.agent, c.buff);
        else
            CharCliBuffTargetRemove(c.agent, c.buff);
        ASSERT_EQ(s_buffEvents.size(), c.removed ? 1u : 0u) << c.agent << "/" << c.buff;
    }
    // 0x10000057 carries the buff id itself.
    EXPECT_EQ(s_buffEvents[0].msg, UI_MSG_CHAR_BUFF_TARGET_REMOVE);
    EXPECT_EQ(s_buffEvents[0].first, 30u);
    // The emptied state stays and takes the next add.
    CharCliBuffTargetAdd(7, 3, 100, 2, 40);
    EXPECT_EQ(TargetIds(7), (std::vector<uint32_t>{40}));
    CharCliBuffStateRemove(7);
    EXPECT_TRUE(TargetIds(7).empty());
}

TEST_F(CharCliBuffs, TimedBuffsRestartWhenExtended) {
    CharCliBuffTargetAddTimed(7, 100, 1, 50, 10.0f);
    uint32_t iterator = 0;
    const CharCliBuffTarget* record = CharCliBuffTargetEnum(7, &iterator);
    EXPECT_EQ(record->startTime, 5000u);
    EXPECT_EQ(record->sourceAgent, 0u);
    TimeSimAdvance(2500);
    CharCliBuffTargetExtendTimed(7, 4, 50, 20.0f);
    EXPECT_EQ(record->startTime, 7500u);
    EXPECT_EQ(record->duration, 20.0f);
    EXPECT_EQ(s_buffEvents.back().msg, UI_MSG_CHAR_BUFF_TARGET_EXTEND);
    EXPECT_EQ(s_buffEvents.back().first, 50u);

    // A buff with a source is never extended: the server's mistake is logged.
    CharCliBuffTargetAdd(7, 3, 100, 1, 60);
    s_buffEvents.clear();
    CharCliBuffTargetExtendTimed(7, 4, 60, 5.0f);
    CharCliBuffTargetExtendTimed(7, 4, 61, 5.0f);
    CharCliBuffTargetExtendTimed(9, 4, 60, 5.0f);
    EXPECT_TRUE(s_buffEvents.empty());
}

} // namespace
