/*
 * Drives a real board frame with broadcasts and checks which child frames it has, what they hold
 * and where they lie. CacheResults puts results into the mission client's cache, so the board's
 * request is answered at once; they must be cached before the board asks. A broadcast hook counts
 * the UI_MSG_MISSION_FEATS answers, which is how the tests tell that the board asked. The tooltip
 * tests create FeatDetailProc frames directly instead of opening them from a result line.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/feat/featapi.h"
#include "hv/ui/game/feat/feattest.h"
#include "hv/ui/game/score/scoretest.h"

namespace {

using namespace scoretest;
using feattest::CacheResults;

constexpr uint32_t FEAT = 2;
constexpr uint32_t SHOW_FEAT = UI_MSG_CHAR_CINEMATIC_FIRST + 2;

// The hook is a plain function without user data, so the count lives in a static; SetUp sets it
// back to 0 for each test.
uint32_t& FeatEvents() {
    static uint32_t s_count = 0;
    return s_count;
}

void CountFeatEvents(uint32_t msgId, const void*, void*) {
    if (msgId == UI_MSG_MISSION_FEATS)
        ++FeatEvents();
}

class FeatBoardTest : public ScoreTest {
protected:
    // The hook is in place before the board exists, so no answer to the board goes uncounted.
    void SetUp() override {
        ScoreTest::SetUp();
        FeatEvents() = 0;
        FrameSetBroadcastHook(CountFeatEvents);
        m_board = FrameCreate(MakeParent(), 0x20, 12, FeatBoard, 0, nullptr);
        FrameSetRect(m_board, {100, 100}, {400, 500});
        Step();
    }
    // The hook is removed before the base class tears down, so broadcasts from that point on are
    // not counted.
    void TearDown() override {
        FrameSetBroadcastHook(nullptr);
        ScoreTest::TearDown();
    }
    // The record has the layout of CinematicFeat: the agent first, then the feat.
    void Show(uint32_t feat, uint32_t agent = 0) {
        const uint32_t record[2] = {agent, feat};
        FrameBroadcastMsg(SHOW_FEAT, record, nullptr);
        Step();
    }
    uint32_t List(uint32_t type) {
        const uint32_t page = FeatBoardGetPage(m_board, type);
        return page ? FrameGetChild(page, FEAT_PAGE_LIST) : 0;
    }
    // The rank is the item code that FeatPage::Add gave the line. 0 means no such line, also when
    // the page or its list is absent.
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
    // Five results have ranks 0 to 4, so 5 is the first without a line.
    EXPECT_FALSE(Entry(0, 5));
    EXPECT_FALSE(Entry(1, 0)) << "another medal type's page stays empty";
}

TEST_F(FeatBoardTest, BoardAsksAgainEveryThirtySecondsAndAtPageChanges) {
    CacheResults(FEAT, 0, 2);
    Show(FEAT);
    ASSERT_EQ(FeatEvents(), 1u);
    // 29000 and 1000 milliseconds add up to FEAT_POLL_SECONDS, so the count has to change only
    // with the second step.
    Step(29000);
    EXPECT_EQ(FeatEvents(), 1u);
    Step(1000);
    EXPECT_EQ(FeatEvents(), 2u) << "the 30-second poll";
    // A fresher answer replaces the page's lines.
    MissionCliGetContext()->feats.clear();
    CacheResults(FEAT, 0, 1);
    const uint32_t pages = FrameGetChild(m_board, FEAT_BOARD_PAGES);
    // Only the notice is sent; the current page stays the first, so the request is again for medal
    // type 0.
    FrameNotify(pages, CTL_PAGE_NOTIFY_CHANGED, 0, 0);
    EXPECT_EQ(FeatEvents(), 3u) << "a page change asks at once";
    EXPECT_TRUE(Entry(0, 0));
    EXPECT_FALSE(Entry(0, 1)) << "the page was emptied before it was refilled";
}

TEST_F(FeatBoardTest, ServerIndexesOutsideTheTablesShowNothing) {
    CacheResults(FEAT, 0, 2);
    // 13 equals FEATS, the first index outside the table; the other is the largest a uint32_t can
    // hold.
    for (uint32_t feat : {13u, 0xFFFFFFFFu})
        Show(feat); // the feat table has 13 rows: no lookup, no request
    EXPECT_EQ(FeatEvents(), 0u);
    Show(FEAT);
    // A list of a medal type without a page is ignored.
    const uint32_t record[2] = {FEAT, 3};
    // Type 3 is the first without a page. The feat is the shown one, so Fresh gets past its first
    // test and the medal type is what stops it.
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
    // The medal is centred in the 40-unit column: (40 - 32) / 2 = 4.
    EXPECT_FLOAT_EQ(medal.pos.x, 4);
    const Placed small = RectOf(FrameGetChild(Entry(0, 1), FEAT_ENTRY_MEDAL));
    EXPECT_FLOAT_EQ(small.size.x, 24);
    const Placed score = RectOf(FrameGetChild(fourth, FEAT_ENTRY_SCORE));
    // The rank is 40 wide but its column counts as 44, then comes a gap of 4: the score starts at
    // 48, in the same place as on medal lines.
    EXPECT_FLOAT_EQ(score.pos.x, 44 + 4);
    EXPECT_FLOAT_EQ(score.size.x, 90);
    const Placed name = RectOf(FrameGetChild(fourth, FEAT_ENTRY_NAME));
    EXPECT_FLOAT_EQ(name.pos.x, 44 + 4 + 90 + 4);
    // Even ranks lie on a translucent band.
    auto banded = [](uint32_t entry) {
        for (const uictltest::Piece& piece : uictltest::LayerPieces(entry, 0))
            if (piece.what == "quad 20FFFFFF")
                return true;
        return false;
    };
    EXPECT_TRUE(banded(first));
    EXPECT_FALSE(banded(Entry(0, 1)));
    EXPECT_TRUE(banded(Entry(0, 2)));
}

TEST_F(FeatBoardTest, TooltipNamesThePartyInRowsWithBulletsBetween) {
    CacheResults(FEAT, 0, 2, 8);
    const FeatDetailParams params = {FEAT, 0, 1};
    const uint32_t tip =
        FrameCreate(m_board, 0, 50, FeatDetailProc, reinterpret_cast<uintptr_t>(&params), nullptr);
    // 68 units for the picture side and 224 for the names make 292, the smallest width Flow works
    // with.
    FrameSetRect(tip, {0, 0}, FrameMeasure(tip, {68 + 224, 1000}));
    Step();
    uint32_t names = 0, bullets = 0, hidden = 0;
    for (uint32_t i = 0; i < 8; ++i)
        names += FrameGetChild(tip, FEAT_DETAIL_NAME_FIRST + i) ? 1 : 0;
    // The last code tried has no bullet: eight names have seven gaps between them.
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t bullet = FrameGetChild(tip, FEAT_DETAIL_BULLET_FIRST + i);
        bullets += bullet ? 1 : 0;
        hidden += bullet && !FrameIsShown(bullet) ? 1 : 0;
    }
    EXPECT_EQ(names, 8u);
    EXPECT_EQ(bullets, 7u);
    EXPECT_GT(hidden, 0u) << "eight names need more than one row of 224 units";
    const Placed first = RectOf(FrameGetChild(tip, FEAT_DETAIL_NAME_FIRST));
    const Placed last = RectOf(FrameGetChild(tip, FEAT_DETAIL_NAME_FIRST + 7));
    EXPECT_FLOAT_EQ(first.pos.x, 68) << "names start beside the picture";
    // y grows upward, so a smaller value is lower on the screen.
    EXPECT_LT(last.pos.y, first.pos.y) << "later rows lie lower";
    EXPECT_GE(RectOf(tip).size.x, 68 + 224);
    EXPECT_EQ(Coded(FrameGetChild(tip, FEAT_DETAIL_NAME_FIRST)), u"Memberx");
    EXPECT_FALSE(FrameGetChild(tip, FEAT_DETAIL_MISSION)) << "no map loaded: no mission to name";
    // A result gone from the cache leaves the tooltip empty.
    const FeatDetailParams gone = {FEAT, 0, 9};
    // Two results were cached, so rank 9 finds no entry and OnCreate returns before it makes a
    // child.
    const uint32_t empty =
        FrameCreate(m_board, 0, 51, FeatDetailProc, reinterpret_cast<uintptr_t>(&gone), nullptr);
    EXPECT_FALSE(FrameGetChild(empty, FEAT_DETAIL_RESULT));
    EXPECT_FALSE(FrameGetChild(empty, FEAT_DETAIL_NAME_FIRST));
}

TEST_F(FeatBoardTest, TooltipNamesTheCurrentMissionAboveTheResult) {
    CacheResults(FEAT, 1, 1, 2);
    constexpr uint32_t MISSION = 7;
    const uint32_t before = MissionCliGetContext()->missionId;
    // OnCreate reads the mission id once, so it is set just around the frame's creation and
    // restored before an assertion can end the test.
    MissionCliGetContext()->missionId = MISSION;
    const FeatDetailParams params = {FEAT, 1, 0};
    const uint32_t tip =
        FrameCreate(m_board, 0, 50, FeatDetailProc, reinterpret_cast<uintptr_t>(&params), nullptr);
    MissionCliGetContext()->missionId = before;
    FrameSetRect(tip, {0, 0}, FrameMeasure(tip, {68 + 224, 1000}));
    Step();
    const uint32_t mission = FrameGetChild(tip, FEAT_DETAIL_MISSION);
    ASSERT_TRUE(mission);
    EXPECT_EQ(Coded(mission),
              TextEncode(ConstMissionGetClientData(MISSION)->words[CONST_MISSION_WORD_NAME]));
    const Placed name = RectOf(mission), result = RectOf(FrameGetChild(tip, FEAT_DETAIL_RESULT));
    EXPECT_FLOAT_EQ(name.pos.x, 68) << "beside the picture";
    // With y growing upward, the result's top edge plus the gap of 2 is the mission name's lower
    // edge.
    EXPECT_FLOAT_EQ(result.pos.y + result.size.y + 2, name.pos.y) << "2 units above the result";
}

} // namespace
