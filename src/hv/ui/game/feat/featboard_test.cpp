#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/feat/featapi.h"
#include "hv/ui/game/score/scoretest.h"

namespace {

using namespace scoretest;

constexpr uint32_t FEAT = 2;
constexpr uint32_t SHOW_FEAT = UI_MSG_CHAR_CINEMATIC_FIRST + 2;

uint32_t& FeatEvents() {
    static uint32_t s_count = 0;
    return s_count;
}

void CountFeatEvents(uint32_t msgId, const void*, void*) {
    if (msgId == UI_MSG_MISSION_FEATS)
        ++FeatEvents();
}

// A complete list of results in the mission client's cache, fresh now.
void CacheResults(uint32_t feat, uint32_t type, uint32_t count, uint32_t members = 3) {
    auto group = std::make_unique<MissionFeatGroup>();
    group->key = feat << 16 | type;
    group->category = feat;
    group->group = type;
    for (uint32_t rank = 0; rank < count; ++rank) {
        auto entry = std::make_unique<MissionFeatEntry>();
        *entry = {};
        entry->category = feat;
        entry->value8 = members ? 1 : 0;
        entry->group = type;
        entry->index = rank;
        entry->value = 1000 - rank;
        entry->buffer = u"Team";
        entry->buffer += u'\0';
        entry->text = entry->buffer.c_str();
        entry->nameCount = members;
        group->entries.push_back(std::move(entry));
    }
    group->complete = true;
    group->completedAt = TimeGetMs();
    MissionCliGetContext()->feats.push_back(std::move(group));
}

class FeatBoardTest : public ScoreTest {
protected:
    void SetUp() override {
        ScoreTest::SetUp();
        FeatEvents() = 0;
        FrameSetBroadcastHook(CountFeatEvents);
        m_board = FrameCreate(MakeParent(), 0x20, 12, FeatBoard, 0, nullptr);
        FrameSetRect(m_board, {100, 100}, {400, 500});
        Step();
    }
    void TearDown() override {
        FrameSetBroadcastHook(nullptr);
        ScoreTest::TearDown();
    }
    void Show(uint32_t feat, uint32_t agent = 0) {
        const uint32_t record[2] = {agent, feat};
        FrameBroadcastMsg(SHOW_FEAT, record, nullptr);
        Step();
    }
    uint32_t List(uint32_t type) {
        const uint32_t page = FeatBoardGetPage(m_board, type);
        return page ? FrameGetChild(page, FEAT_PAGE_LIST) : 0;
    }
    uint32_t Entry(uint32_t type, uint32_t rank) {
        const uint32_t list = List(type);
        return list ? CtlFrameListGetItemFrameId(list, rank) : 0;
    }

    uint32_t m_board = 0;
};

TEST_F(FeatBoardTest, ShownFeatFillsThePageFromTheCache) {
    CacheResults(FEAT, 0, 5);
    Show(FEAT);
    EXPECT_EQ(FeatEvents(), 1u) << "a fresh list is answered from the cache at once";
    for (uint32_t rank = 0; rank < 5; ++rank)
        EXPECT_TRUE(Entry(0, rank)) << "rank " << rank;
    EXPECT_FALSE(Entry(0, 5));
    EXPECT_FALSE(Entry(1, 0)) << "another medal type's page stays empty";
}

TEST_F(FeatBoardTest, BoardAsksAgainEveryThirtySecondsAndAtPageChanges) {
    CacheResults(FEAT, 0, 2);
    Show(FEAT);
    ASSERT_EQ(FeatEvents(), 1u);
    Step(29000);
    EXPECT_EQ(FeatEvents(), 1u);
    Step(1000);
    EXPECT_EQ(FeatEvents(), 2u) << "the 30-second poll";
    // A fresher answer replaces the page's lines.
    MissionCliGetContext()->feats.clear();
    CacheResults(FEAT, 0, 1);
    const uint32_t pages = FrameGetChild(m_board, FEAT_BOARD_PAGES);
    FrameNotify(pages, CTL_PAGE_NOTIFY_CHANGED, 0, 0);
    EXPECT_EQ(FeatEvents(), 3u) << "a page change asks at once";
    EXPECT_TRUE(Entry(0, 0));
    EXPECT_FALSE(Entry(0, 1)) << "the page was emptied before it was refilled";
}

TEST_F(FeatBoardTest, ServerIndexesOutsideTheTablesShowNothing) {
    CacheResults(FEAT, 0, 2);
    for (uint32_t feat : {13u, 0xFFFFFFFFu})
        Show(feat); // the feat table has 13 rows: no lookup, no request
    EXPECT_EQ(FeatEvents(), 0u);
    Show(FEAT);
    // A list of a medal type without a page is ignored.
    const uint32_t record[2] = {FEAT, 3};
    FrameBroadcastMsg(UI_MSG_MISSION_FEATS, record, nullptr);
    EXPECT_TRUE(Entry(0, 0));
}

TEST_F(FeatBoardTest, ResultLinesShowMedalsOrRanksAndTheirParty) {
    CacheResults(FEAT, 0, 5);
    CacheResults(FEAT, 1, 1, 0);
    Show(FEAT);
    const uint32_t first = Entry(0, 0), fourth = Entry(0, 3);
    ASSERT_TRUE(first);
    ASSERT_TRUE(fourth);
    EXPECT_TRUE(FrameGetChild(first, FEAT_ENTRY_MEDAL));
    EXPECT_FALSE(FrameGetChild(first, FEAT_ENTRY_RANK));
    EXPECT_FALSE(FrameGetChild(fourth, FEAT_ENTRY_MEDAL));
    EXPECT_EQ(Coded(FrameGetChild(fourth, FEAT_ENTRY_RANK)),
              std::u16string(TextEncodeParams(27505, TEXT_PARAM_NUM1, 4u, 0u)))
        << "rank 3 reads 4";
    EXPECT_EQ(Coded(FrameGetChild(fourth, FEAT_ENTRY_SCORE)),
              std::u16string(TextEncodeParams(4, TEXT_PARAM_NUM1, 997u, 0u)));
    EXPECT_EQ(Coded(FrameGetChild(fourth, FEAT_ENTRY_NAME)), u"Team");
    EXPECT_TRUE(FrameHasTooltip(first)) << "a party's result names its members";
    const Placed medal = RectOf(FrameGetChild(first, FEAT_ENTRY_MEDAL));
    EXPECT_FLOAT_EQ(medal.size.x, 32) << "rank 0 has the large medal";
    EXPECT_FLOAT_EQ(medal.pos.x, 4);
    const Placed small = RectOf(FrameGetChild(Entry(0, 1), FEAT_ENTRY_MEDAL));
    EXPECT_FLOAT_EQ(small.size.x, 24);
    const Placed score = RectOf(FrameGetChild(fourth, FEAT_ENTRY_SCORE));
    EXPECT_FLOAT_EQ(score.pos.x, 44 + 4);
    EXPECT_FLOAT_EQ(score.size.x, 90);
    const Placed name = RectOf(FrameGetChild(fourth, FEAT_ENTRY_NAME));
    EXPECT_FLOAT_EQ(name.pos.x, 44 + 4 + 90 + 4);
}

} // namespace
