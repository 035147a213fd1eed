/*
 * Builds small layouts over child frames of a 200 by 300 parent and checks where the children land
 * and what the layout measures. Children are made first, with a code and a size; the layout then
 * refers to them by code. Rectangles are compared as text in the order x1, y1, x2, y2, with y
 * growing upward, so a frame at the top ends at 300. Tests that try several variants clear the
 * shared layout before building the next one. Misuse is checked by matching part of the fatal
 * message.
 */
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctllayout_test {

namespace {

using namespace ctltest;
using L = Ui::CLayout;

// The parent must exist before SetFrame, because the layout finds children through that frame's
// id. The rectangle given to Arrange matches the parent's size, so the expected numbers are also
// the distances to its edges.
class CtlLayout : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        m_parent = MakeAt(0, 0, 0, 200, 300);
        m_layout.SetFrame(m_parent);
    }
    void Arrange() {
        m_layout.Arrange({0, 0, 200, 300});
        Step();
    }
    uint32_t m_parent = 0;
    Ui::CLayout m_layout;
};

TEST_F(CtlLayout, ColumnsStackConsumingChildrenFromTheirEdge) {
    uint32_t a = MakeSized(m_parent, 1, 40, 20);
    uint32_t b = MakeSized(m_parent, 2, 50, 30);
    struct Case {
        uint32_t vPlace;
        const char* a;
        const char* b;
    };
    const Case cases[] = {
        {0, "0,280,40,300", "0,250,50,280"}, // top: downward in the order added
        {2, "0,0,40,20", "0,20,50,50"},      // bottom: upward
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vPlace);
        // Without this a second root would follow the first, and Arrange would stop on its index
        // check.
        m_layout.Clear();
        m_layout.BeginColumn(3, 3, false);
        m_layout.AddFrame(1, 0, c.vPlace, true);
        m_layout.AddFrame(2, 0, c.vPlace, true);
        m_layout.End();
        Arrange();
        EXPECT_EQ(At(a), c.a);
        EXPECT_EQ(At(b), c.b);
    }
}

TEST_F(CtlLayout, FixedLabelAndFillingNeighbourShareARow) {
    uint32_t label = MakeSized(m_parent, 1, 30, 20);
    uint32_t list = MakeSized(m_parent, 2, 60, 20);
    m_layout.BeginRow(3, 0, true);
    L::SizeNode* node = m_layout.AddFrame(1, 0, 0, true);
    // The zero leaves the height unfixed, so it comes from the child's own 20.
    node->SetDims({100, 0}, L::DIMS_FIXED);
    node->SetMargins(5, 0, 5, 0);
    m_layout.AddFrame(2, 3, 0, true);
    m_layout.End();
    Arrange();
    EXPECT_EQ(At(label), "5,280,105,300") << "the fixed width between its side margins";
    EXPECT_EQ(At(list), "110,280,200,300") << "the rest of the row";
    // The available sizes of 0 become 100000, which leaves 99890 for the list after the label's
    // 110.
    FramePoint size = m_layout.Measure({0, 0, nullptr});
    EXPECT_EQ(size.x, 170) << "110 for the label and its margins, 60 measured";
    EXPECT_EQ(size.y, 20);
    EXPECT_GE(Offered()[list].x, 100000 - 110) << "an available width of 0 means unbounded";
}

TEST_F(CtlLayout, HiddenChildrenGiveUpTheirPlaceUnlessKept) {
    uint32_t a = MakeSized(m_parent, 1, 40, 20);
    uint32_t b = MakeSized(m_parent, 2, 40, 20);
    // Parks the frame at a recognisable position before it is hidden, so that a move by the layout
    // would show.
    FrameSetRect(a, {7, 7}, {1, 1});
    Step();
    FrameShow(a, 0);
    // The pass without keep-space runs first, while the frame still sits where it was parked.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        m_layout.Clear();
        m_layout.BeginColumn(3, 3, false);
        m_layout.AddFrame(1, 0, 0, true)->SetKeepSpace(keep);
        m_layout.AddFrame(2, 0, 0, true);
        m_layout.End();
        Arrange();
        // A kept frame holds 280 to 300, which pushes the second one down by its 20.
        EXPECT_EQ(At(b), keep ? "0,260,40,280" : "0,280,40,300");
        FramePoint pos;
        FrameGetRect(a, &pos, nullptr, nullptr, nullptr);
        if (!keep) {
            EXPECT_EQ(pos.x, 7) << "a hidden child without keep-space is not moved";
        }
    }
}

TEST_F(CtlLayout, SpacesConsumeAndFillIsRefused) {
    uint32_t a = MakeSized(m_parent, 1, 40, 20);
    m_layout.BeginColumn(3, 3, false);
    // Centred across the column, the space consumes height only: the free top drops from 300 to
    // 285.
    m_layout.AddSpace(15, 1, 0);
    m_layout.AddFrame(1, 0, 0, true);
    m_layout.End();
    Arrange();
    EXPECT_EQ(At(a), "0,265,40,285");
    EXPECT_EQ(m_layout.Measure({0, 0, nullptr}).y, 35);
    EXPECT_DEATH(m_layout.AddSpace(5, 3, 0), "FILL_H");
    // Place 4 is outside 0 to 3 and reaches the fatal default in HorizontalCode; the layout has
    // nodes, so the earlier check for an empty one passes.
    EXPECT_DEATH(m_layout.AddFrame(1, 4, 0, true), "hPlace");
    Ui::CLayout empty;
    EXPECT_DEATH(empty.AddFrame(1, 0, 0, true), "m_nodes.Count");
}

TEST_F(CtlLayout, AFillGroupThatConsumesTakesTheRestOfItsAxis) {
    // Forms describe layouts: a group filling the axis it consumes sits on no edge to consume
    // from, and must not stop the program.
    uint32_t wide = MakeSized(m_parent, 1, 300, 20);
    uint32_t tall = MakeSized(m_parent, 2, 40, 400);
    // The outer group is a column, so only height is consumed: the three pairs ending in 3 reach
    // the case without an edge, the other two consume from the top or the bottom.
    const uint32_t places[][2] = {{3, 0}, {0, 3}, {3, 3}, {3, 2}, {2, 3}};
    for (auto p : places) {
        for (bool column : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "place " << p[0] << "," << p[1] << " column " << column);
            m_layout.Clear();
            m_layout.BeginColumn(3, 3, false);
            if (column)
                m_layout.BeginColumn(p[0], p[1], true);
            else
                m_layout.BeginRow(p[0], p[1], true);
            m_layout.AddFrame(1, 0, 0, true)->SetMargins(30, 30, 30, 30);
            m_layout.End();
            m_layout.AddFrame(2, 0, 0, true);
            m_layout.End();
            Arrange();
            EXPECT_GT(m_layout.Measure({0, 0, nullptr}).x, 0);
            // The margins of 60 exceed the 10 available. The result is not compared; the call only
            // has to return without a fatal check.
            m_layout.Measure({10, 10, nullptr});
        }
    }
    // Filling the column's height and consuming it, the row leaves the frame after it no room:
    // that frame keeps its own size at the top edge.
    m_layout.Clear();
    m_layout.BeginColumn(3, 3, false);
    m_layout.BeginRow(3, 3, true);
    m_layout.AddFrame(1, 0, 0, true);
    m_layout.End();
    m_layout.AddFrame(2, 0, 0, true);
    m_layout.End();
    Arrange();
    EXPECT_EQ(At(wide), "0,280,300,300");
    // The free area is empty at y 300, so the 400 high frame reaches down to -100.
    EXPECT_EQ(At(tall), "0,-100,40,300");
}

} // namespace

} // namespace ctllayout_test
