// The selection highlight: its two flags choose the shared highlight art around its rectangle,
// and the row beneath keeps the mouse.
#include "hv/ui/game/controls/gmctlselection.h"

#include <gtest/gtest.h>

#include "hv/ui/controls/uictltest.h"

namespace gmctlselectiontest {

using namespace uictltest;

class GmCtlSelection : public UiControlTest {
protected:
    // The value is sent as the pointer itself, because the control tests arg for null and never
    // reads through it.
    static void Send(uint32_t id, uint32_t msg, uintptr_t value) {
        FrameSendMsg(id, msg, reinterpret_cast<void*>(value), nullptr);
    }
};

TEST_F(GmCtlSelection, FlagsChooseTheHighlightArtAndRepaint) {
    const uint32_t row = MakeAt(0, 100, 100, 200, 40);
    const uint32_t selection = FrameCreate(row, 0, 1, GmCtlSelectionProc, 0, nullptr);
    // The selection covers the row exactly, so the rectangle checked below is relative to a 200 x
    // 40 frame.
    FrameSetRect(selection, {0, 0}, {200, 40});
    Step();
    EXPECT_EQ(Layer(selection, 0), "") << "a fresh selection drew a highlight";

    struct Case {
        uint32_t msg;
        uintptr_t value;
        std::string art; // empty: nothing drawn
    };
    // The cases run in order on one selection, each starting from the state the last one left:
    // highlighted, both, active only, active only again, none.
    const Case cases[] = {
        {GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, 1, "art:122679"},
        {GM_CTL_SELECTION_MSG_SET_ACTIVE, 7, "art:122683"}, // any non-zero value sets
        {GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, 0, "art:122681"},
        {GM_CTL_SELECTION_MSG_SET_ACTIVE, 1, "art:122681"}, // already set: unchanged
        {GM_CTL_SELECTION_MSG_SET_ACTIVE, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.msg << " value " << c.value);
        Send(selection, c.msg, c.value);
        Step();
        const std::vector<Piece> pieces = LayerPieces(selection, 0);
        // Checked with ASSERT, so a wrong count ends the test before a piece is read.
        ASSERT_EQ(pieces.size(), c.art.empty() ? 0u : 1u);
        if (!pieces.empty()) {
            EXPECT_EQ(pieces[0].what, c.art);
            // For a 200 x 40 frame this reaches 2 units beyond each edge.
            EXPECT_EQ(Rect(pieces[0].rect), "-2,-2,202,42") << "not around the whole frame";
        }
    }
}

TEST_F(GmCtlSelection, TheRowBeneathKeepsTheMouse) {
    const uint32_t row = MakeAt(0, 100, 100, 200, 40);
    const uint32_t selection = FrameCreate(row, 0, 1, GmCtlSelectionProc, 0, nullptr);
    FrameSetRect(selection, {0, 0}, {200, 40});
    Send(selection, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, 1);
    Step();
    // This point lies within both the row and the selection that covers it, so only the mouse
    // flags decide which of them is found.
    MoveTo(150, 120);
    Step();
    EXPECT_EQ(FrameGetUnderMouse(), row) << "the highlight took the mouse from its row";
}

} // namespace gmctlselectiontest
