/*
 * Checks the card row's arithmetic without a frame: positions and scroll limits, the arc's ends
 * and middle, staggered fading, key order, selection and picking. MakeRow builds a laid-out row
 * and Advance steps it at sixty steps a second, so spring results are read after a known time and
 * mostly compared within a tolerance.
 */
#include "hv/ui/controls/uicardrow.h"

#include <cmath>

#include <gtest/gtest.h>

namespace uicardrow_test {

namespace {

constexpr UiCardSelectParams PARAMS = {0.5f, 0.7f, 0.2f, 0.8f, 100, 7};

// Bit i of disabledMask leaves card i disabled: 0b0010 turns off card 1.
UiCardRow MakeRow(uint32_t count, const UiCardSelectParams& params = PARAMS,
                  uint32_t disabledMask = 0) {
    UiCardRow row(params);
    row.Layout(1024, 768);
    for (uint32_t i = 0; i < count; ++i) {
        UiCardState card;
        card.flags = (disabledMask >> i) & 1 ? 0 : UI_CARD_ENABLED;
        row.m_cards.push_back(card);
    }
    return row;
}

void Advance(UiCardRow& row, float seconds, float pointerX = 0, bool under = false) {
    for (int i = 0; i < int(seconds * 60); ++i)
        row.Step(1.0f / 60, pointerX, 0, under);
}

TEST(UiCardRow, FewCardsStayCentredAndNeverScroll) {
    UiCardRow row = MakeRow(4); // 4 <= 7 - 2
    // Starts off centre, so the zero expected below shows that the clamp resets the scroll.
    row.m_scroll.current = row.m_scroll.target = 0.3f;
    Advance(row, 2, 0.95f, true); // the pointer at the right edge
    EXPECT_EQ(row.m_scroll.current, 0);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(row.Pos(i), 0.5f + (float(i) - 1.5f) / 6, 1e-6f) << i;
}

TEST(UiCardRow, ManyCardsScrollAtTheEdgeUpToTheLimit) {
    UiCardRow row = MakeRow(12);
    // 5.5 - 1.5 = 4 places, over 6: 0.667. At 0.99 the edge scroll runs at 8 / 7 x 0.96 squared =
    // 1.05 a second, so ten seconds reach the limit and twenty cross to the other one.
    const float limit = (11 * 0.5f - (3.5f - 2)) / 6;
    Advance(row, 10, -0.99f, true);
    EXPECT_NEAR(row.m_scroll.current, limit, 1e-5f) << "the left edge scrolls the row right";
    Advance(row, 20, 0.99f, true);
    EXPECT_NEAR(row.m_scroll.current, -limit, 1e-5f);
    Advance(row, 1, 0.99f, false);
    EXPECT_NEAR(row.m_scroll.current, -limit, 1e-5f) << "no edge scroll without the pointer";
}

TEST(UiCardRow, ArcRunsFromLeftToRightThroughTheFarSide) {
    UiCardRow row = MakeRow(3);
    ASSERT_EQ(row.m_arc.size(), 6u);
    UiCardVec3 p, t;
    row.EvalArc(0, &p, &t);
    EXPECT_FLOAT_EQ(p.x, row.m_arc[0].x);
    EXPECT_LT(p.x, 0);
    row.EvalArc(1, &p, &t);
    EXPECT_NEAR(p.x, -row.m_arc[0].x, 1e-5f);
    // Among six points 0.5 falls halfway between points 2 and 3, which mirror each other in x.
    row.EvalArc(0.5f, &p, &t);
    EXPECT_NEAR(p.x, 0, 1e-5f);
    EXPECT_GT(p.z, row.m_arc[0].z) << "the middle of the arc is the farthest";
    EXPECT_GT(t.x, 0);
}

TEST(UiCardRow, TwoCardPlacesMakeOneFiniteArcPoint) {
    UiCardSelectParams params = PARAMS;
    params.visibleCards = 2;
    UiCardRow row = MakeRow(1, params);
    ASSERT_EQ(row.m_arc.size(), 1u);
    EXPECT_TRUE(std::isfinite(row.m_arc[0].x) && std::isfinite(row.m_arc[0].z));
    UiCardVec3 p, t;
    // A single point serves as all four of the spline's control points.
    row.EvalArc(0.5f, &p, &t);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
}

TEST(UiCardRow, ALoneCardFadesIn) {
    UiCardRow row = MakeRow(1);
    Advance(row, 1);
    EXPECT_TRUE(row.m_cards[0].flags & UI_CARD_FADED_IN);
    EXPECT_GT(row.m_cards[0].fade.current, 0.9f);
    EXPECT_TRUE(row.m_cards[0].flags & UI_CARD_VISIBLE);
}

TEST(UiCardRow, CardsAppearOneAfterAnother) {
    UiCardRow row = MakeRow(3);
    std::vector<uint32_t> order;
    for (int i = 0; i < 60; ++i) {
        for (uint32_t index : row.Step(1.0f / 60, 0, 0, false).appeared)
            order.push_back(index);
        // Eleven steps are done and the first two do not count: 9 / 60 = 0.15 seconds, short of
        // card 1's 0.25.
        if (i == 10) {
            EXPECT_EQ(order, (std::vector<uint32_t>{0})) << "card 1 waits a quarter second";
        }
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2}));
    row.RestartFade();
    EXPECT_EQ(row.m_cards[2].fade.current, 0);
    EXPECT_FALSE(row.m_cards[2].flags & UI_CARD_FADED_IN);
}

TEST(UiCardRow, KeysStepToTheNextEnabledCardAndWrap) {
    struct Case {
        uint32_t count, disabledMask;
        int32_t selected;
        uint32_t key;
        int32_t target;
    };
    // The later rows skip a disabled card, come back to the only enabled one, find none enabled,
    // meet an empty row, and try a key the row does not use.
    const Case cases[] = {
        {4, 0, -1, 29, 3},     {4, 0, -1, 28, 3},      {4, 0, -1, 30, 0},  {4, 0, -1, 31, 0},
        {4, 0, 2, 29, 1},      {4, 0, 0, 29, 3},       {4, 0, 3, 30, 0},   {4, 0b0010, 2, 29, 0},
        {4, 0b1101, 1, 30, 1}, {4, 0b1111, 1, 30, -1}, {0, 0, -1, 30, -1}, {4, 0, 1, 40, -1},
    };
    for (const Case& c : cases) {
        UiCardRow row = MakeRow(c.count, PARAMS, c.disabledMask);
        row.m_selected = c.selected;
        EXPECT_EQ(row.KeyTarget(c.key), c.target)
            << "count " << c.count << " disabled " << c.disabledMask << " from " << c.selected
            << " key " << c.key;
    }
}

TEST(UiCardRow, SelectingNearTheEdgeScrollsItIntoView) {
    UiCardRow row = MakeRow(12);
    Advance(row, 1);
    // With the scroll at zero, cards 3 to 8 are on the arc, card 8 at 0.917; selecting it should
    // bring it to 0.75.
    row.m_scroll = {0.5f, 0, 0, 0};
    uint32_t last = 0;
    for (uint32_t i = 0; i < 12; ++i)
        if (row.OnArc(i))
            last = i;
    ASSERT_GT(row.Pos(last), 0.9f);
    row.Select(last, false);
    EXPECT_LT(row.m_scroll.target, 0) << "the row moves left";
    EXPECT_TRUE(row.m_cards[last].flags & UI_CARD_SELECTED);
    Advance(row, 3);
    EXPECT_LE(row.Pos(last), 0.9f + 1e-4f);

    float target = row.m_scroll.target;
    row.Select(last - 1, true);
    EXPECT_EQ(row.m_selected, int32_t(last - 1));
    EXPECT_TRUE(row.m_cards[last].flags & UI_CARD_SELECTED) << "activation leaves the flags";
    EXPECT_EQ(row.m_scroll.target, target) << "and the scroll";
}

TEST(UiCardRow, PickFindsTheCardUnderItsProjectedCentre) {
    UiCardRow row = MakeRow(5);
    Advance(row, 2);
    for (uint32_t i = 0; i < 5; ++i) {
        UiCardVec3 corners[4];
        row.Corners(i, corners);
        // Corners 0 and 3 are opposite, so their midpoint is the centre of the face.
        UiCardVec3 centre = {(corners[0].x + corners[3].x) / 2, (corners[0].y + corners[3].y) / 2,
                             (corners[0].z + corners[3].z) / 2};
        float x, y;
        ASSERT_TRUE(row.Project(centre, &x, &y));
        EXPECT_EQ(row.Pick(x, y), int32_t(i)) << "card " << i << " at " << x << "," << y;
    }
    EXPECT_EQ(row.Pick(0, 0.99f), -1) << "above the cards";
}

TEST(UiCardRow, HighlightFollowsSelectionAndGrowsTheCard) {
    UiCardRow row = MakeRow(3);
    Advance(row, 1);
    row.Select(1, false);
    // The pointer is above the cards, so the highlight can come only from the selection.
    UiCardStepResult step = row.Step(1.0f / 60, 0, 0.99f, true);
    EXPECT_EQ(step.highlighted, (std::vector<uint32_t>{1}));
    Advance(row, 2);
    // Selected and highlighted at once, the card takes the selection's 1.2 and not 1.1.
    EXPECT_NEAR(row.m_cards[1].scale.current, 1.2f, 1e-3f);
    EXPECT_NEAR(row.m_cards[0].scale.current, 1.0f, 1e-3f);
}

} // namespace

} // namespace uicardrow_test
