/*
 * Drives the observed parties display with the messages it listens to and checks the frames that
 * come out. Each test places a display, which also brings its list into being, then sends rankings
 * of team tokens and reads back which rosters are shown and where. A ranking only records the
 * parties, so Advance has to run before rosters or positions are checked; the visibility of the
 * list itself changes at once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/testkit/gmpartytest.h"

namespace ptobservedpartieshud_test {

namespace {

// Repeats the display's own constant, which is local to its source file; the two must stay equal
// or the child lookups here find nothing.
constexpr uint32_t ROSTER_CODE_FIRST = 0x1000000;

class ObservedPartiesTest : public pttest::PartyTest {
protected:
    void SetUp() override {
        pttest::PartyTest::SetUp();
        Place(MISSION_MAP_GAME);
        // Party n gets team token 10 n, so tokens 10 to 40 resolve and one such as 99 does not.
        for (uint32_t party = 1; party <= 4; ++party)
            MissionCliGetContext()->teams.Add(party, party * 10);
    }
    uint32_t Hud(FrameRectF rect = {0, 0, 500, 300}) {
        const uint32_t hud =
            FrameCreate(m_parent, 0, 88, PtObservedPartiesHudProc, 0, u"ObservedPartiesHud");
        FrameSetRect(hud, {rect.x1, rect.y1}, {rect.x2 - rect.x1, rect.y2 - rect.y1});
        // Without this message the display has no list, and child 0 would be missing.
        FrameBroadcastMsg(UI_MSG_PARTY_FLAG8, nullptr, nullptr);
        return hud;
    }
    // The event points into the vector, which lives only until this function returns.
    static void Rank(std::vector<uint32_t> tokens) {
        const CharCliObserverRankingEvent ranking = {uint32_t(tokens.size()), tokens.data()};
        FrameBroadcastMsg(UI_MSG_CHAR_OBSERVER_RANKING, &ranking, nullptr);
    }
    // The rectangle is relative to the frame's parent, so a list at its display's left edge has x1
    // = 0.
    static FrameRectF Rect(uint32_t frame) {
        FramePoint pos = {}, size = {}, parent = {};
        FrameGetRect(frame, &pos, &size, &parent, nullptr);
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    // The shown rosters of the list, in child order: their party ids.
    static std::vector<uint32_t> Shown(uint32_t list) {
        std::vector<uint32_t> parties;
        for (uint32_t child = FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelation(list, FRAME_REL_NEXT, child))
            if (FrameIsShown(child))
                parties.push_back(FrameGetChildCode(child) - ROSTER_CODE_FIRST);
        return parties;
    }
};

TEST_F(ObservedPartiesTest, TheRostersFillAsManyColumnsAsTheWidthHolds) {
    const uint32_t hud = Hud();
    const uint32_t list = FrameGetChild(hud, 0);
    ASSERT_TRUE(list);
    FrameBroadcastMsg(UI_MSG_PARTY_FLAG8, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(hud, 0), list); // made once
    EXPECT_FALSE(FrameIsShown(list));
    Rank({40, 10, 99, 20, 30}); // 99 has no party
    Advance();
    EXPECT_TRUE(FrameIsShown(list));
    ASSERT_FLOAT_EQ(Rect(list).x2 - Rect(list).x1, 500); // 4 x 280 limited to the width
    // ceil(500 / 220) = 3 columns: the first three parties in the ranking's order.
    EXPECT_EQ(Shown(list), (std::vector<uint32_t>{4, 1, 2}));
    const FrameRectF first = Rect(FrameGetChild(list, 4 + ROSTER_CODE_FIRST));
    const FrameRectF second = Rect(FrameGetChild(list, 1 + ROSTER_CODE_FIRST));
    const FrameRectF insets = FrameGetNonClientInsets(list);
    // The columns share the width inside the list's borders, so the insets are taken off before
    // dividing by three.
    EXPECT_NEAR(second.x1 - first.x1, (500 - insets.x1 - insets.x2) / 3, 0.01);
    EXPECT_NEAR(second.x1 - first.x2, 4, 0.01);
    // Party 3 came fourth among the valid tokens, past the three columns, so no roster was made
    // for it.
    EXPECT_EQ(FrameGetChild(list, 3 + ROSTER_CODE_FIRST), 0u);
    // A new ranking re-orders; a party that drops out of the columns is hidden, not destroyed.
    Rank({20, 30, 10});
    Advance();
    EXPECT_EQ(Shown(list), (std::vector<uint32_t>{2, 3, 1}));
    Rank({20});
    Advance();
    EXPECT_EQ(Shown(list), (std::vector<uint32_t>{2}));
    EXPECT_TRUE(FrameGetChild(list, 4 + ROSTER_CODE_FIRST));
    Rank({});
    // Needs no Advance, since an empty ranking hides the list as it is received.
    EXPECT_FALSE(FrameIsShown(list));
}

TEST_F(ObservedPartiesTest, RankingsUnderThePointerWaitUntilItLeaves) {
    const uint32_t list = FrameGetChild(Hud(), 0);
    Rank({10});
    Advance();
    const uint32_t roster = FrameGetChild(list, 1 + ROSTER_CODE_FIRST);
    ASSERT_TRUE(roster);
    const auto hover = [](uint32_t now) {
        const uint32_t ids[2] = {now, 0};
        // The list reads only the first id, the frame now under the pointer.
        IFrameBroadcast(FRAME_MSG_HOVER_CHANGED, ids, nullptr);
    };
    // The pointer is over a roster and not the list itself, which covers the test for descendants.
    hover(roster);
    Rank({20, 10});
    Advance();
    EXPECT_EQ(Shown(list), (std::vector<uint32_t>{1}));
    hover(m_parent);
    EXPECT_EQ(Shown(list), (std::vector<uint32_t>{1})); // dropped, not kept for later
    // The dropped ranking left the recorded parties at {1}, so sending the same tokens again
    // counts as a change.
    Rank({20, 10});
    Advance();
    EXPECT_EQ(Shown(list), (std::vector<uint32_t>{2, 1}));
}

TEST_F(ObservedPartiesTest, TheListKeepsToTheNearestCorner) {
    struct Case {
        FrameRectF hud;
        bool left, bottom;
    };
    // The parent is 1024 x 768; y grows upward.
    const Case cases[] = {
        {{0, 0, 500, 300}, true, true},
        {{600, 0, 1000, 300}, false, true},
        {{0, 500, 500, 760}, true, false},
        {{600, 500, 1000, 760}, false, false},
    };
    for (const Case& c : cases) {
        const uint32_t hud = Hud(c.hud);
        Rank({10});
        Advance();
        // The display learns its corner only after its first layout and then asks for another, so
        // the list may reach its place in the second pass.
        Advance();
        const FrameRectF list = Rect(FrameGetChild(hud, 0));
        const FrameRectF box = Rect(hud);
        const float width = box.x2 - box.x1, height = box.y2 - box.y1;
        EXPECT_FLOAT_EQ(c.left ? list.x1 : list.x2, c.left ? 0 : width) << c.hud.x1 << c.hud.y1;
        EXPECT_FLOAT_EQ(c.bottom ? list.y1 : list.y2, c.bottom ? 0 : height)
            << c.hud.x1 << c.hud.y1;
        // The next case creates a display under the same parent with the same child code, 88.
        FrameDestroy(hud);
    }
}

} // namespace

} // namespace ptobservedpartieshud_test
