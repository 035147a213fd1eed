/*
 * Tests the page that offers the two kinds of character. Each test makes a page with MakePage(),
 * which sets the two masks the page reads through a replaced source, then clicks or sends the
 * carousel's notices by hand. The results are read from the carousel's selection, the page's
 * children and the notes the page raised to its parent.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/gr/img/imgapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/charcreate/uiccapi.h"

namespace uicckind_test {

namespace {

using namespace uictltest;

uint32_t s_maskA = 0;
uint32_t s_maskB = 0;
// The lambdas capture nothing and read the two statics above, so one table serves every
// combination of masks.
const UiCreationKindSource MASKS = {[] { return s_maskA; }, [] { return s_maskB; }};

class UiCreationKind : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        ImgStartup(); // as the program's start-up does: the kind cards convert their pictures
        UiCreationKindSetSourceForTest(&MASKS);
        m_parent = MakeParent();
    }
    void TearDown() override {
        UiCreationKindSetSourceForTest(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t MakePage(uint32_t maskA, uint32_t maskB) {
        // Set before the page is created, because it reads the masks only then.
        s_maskA = maskA;
        s_maskB = maskB;
        return FrameCreate(m_parent, 0x80, 2, UiCreationKindProc, 0, nullptr);
    }
    static int32_t Chosen(uint32_t page) {
        // Starts at -2 to tell a carousel that did not answer from one that answers -1 for no
        // choice.
        int32_t chosen = -2;
        FrameSendMsg(FrameGetChild(page, UI_CCKIND_CARDS), UI_CARD_MSG_GET_SELECTED, nullptr,
                     &chosen);
        return chosen;
    }
    static void Click(uint32_t page, uint32_t code) {
        FrameSendMsg(FrameGetChild(page, code), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    }
    // Raises the notice the carousel would send when the pointer enters a card (on = 1) or leaves
    // it (on = 0). The notice is a local, valid only during the call.
    static void Hover(uint32_t page, uint32_t card, uint32_t on) {
        UiCardHighlightNotice notice = {on, card};
        FrameNotify(FrameGetChild(page, UI_CCKIND_CARDS), UI_CARD_NOTIFY_HIGHLIGHT,
                    reinterpret_cast<uintptr_t>(&notice), 0);
    }
    // Notifications the page raised to its parent: {id, param1}.
    std::vector<std::pair<uint32_t, uintptr_t>> PageNotes(uint32_t page) {
        std::vector<std::pair<uint32_t, uintptr_t>> notes;
        for (const Note& n : m_notes) {
            if (n.child == page)
                notes.push_back({n.id, n.param1});
        }
        // Empties the whole log, so each check sees only the notes raised since the one before.
        m_notes.clear();
        return notes;
    }

    uint32_t m_parent = 0;
};

TEST_F(UiCreationKind, SelectsTheFirstKindTheAccountMayCreate) {
    struct Case {
        uint32_t maskA;
        uint32_t maskB;
        int32_t chosen;
    };
    // Mask A, mask B and the expected card. The first available card wins, so {1, 1} gives 0; the
    // 4 in {0, 4} shows that any set bit allows a kind.
    const Case cases[] = {{1, 1, 0}, {1, 0, 0}, {0, 4, 1}, {0, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "masks " << c.maskA << ", " << c.maskB);
        const uint32_t page = MakePage(c.maskA, c.maskB);
        for (uint32_t code : {UI_CCKIND_TITLE, UI_CCKIND_CARDS, UI_CCKIND_BACK, UI_CCKIND_NEXT})
            EXPECT_TRUE(FrameGetChild(page, code)) << "child " << code;
        EXPECT_EQ(Chosen(page), c.chosen);
        FrameDestroy(page);
    }
}

TEST_F(UiCreationKind, NextSendsTheChosenKindAndBackReturns) {
    // Only the second kind is allowed, so card 1 is selected from the start and Next reports it
    // without a click on a card.
    const uint32_t page = MakePage(0, 1);
    Click(page, UI_CCKIND_NEXT);
    EXPECT_EQ(PageNotes(page),
              (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_CCKIND_NOTIFY_NEXT, 1}}));

    UiCardSelectNotice activated = {1, 1};
    FrameNotify(FrameGetChild(page, UI_CCKIND_CARDS), UI_CARD_NOTIFY_SELECT,
                reinterpret_cast<uintptr_t>(&activated), 0);
    EXPECT_EQ(PageNotes(page),
              (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_CCKIND_NOTIFY_NEXT, 1}}))
        << "a double click on a card is Next";

    // Back also disables the page, which the check below relies on; Next left it enabled, or this
    // click would not count as a fair third step.
    Click(page, UI_CCKIND_BACK);
    EXPECT_EQ(PageNotes(page),
              (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_CCKIND_NOTIFY_BACK, 0}}));
    EXPECT_FALSE(FrameIsEnabled(page));
}

// With neither kind allowed no card is chosen: Next must not send the carousel's -1, which
// the parent would read as the second kind.
TEST_F(UiCreationKind, NextDoesNothingWithoutAChosenCard) {
    const uint32_t page = MakePage(0, 0);
    Click(page, UI_CCKIND_NEXT);
    EXPECT_TRUE(PageNotes(page).empty());
}

TEST_F(UiCreationKind, HoveringAnUnavailableKindShowsItsNote) {
    const uint32_t page = MakePage(1, 0);
    // Card 0 is available here, so its hover must not create a note; card 1 is not, and its first
    // hover does.
    Hover(page, 0, 1);
    EXPECT_FALSE(FrameGetChild(page, UI_CCKIND_PVM_NOTE)) << "PvM is available: no note";
    Hover(page, 1, 1);
    const uint32_t note = FrameGetChild(page, UI_CCKIND_PVP_NOTE);
    ASSERT_TRUE(note);
    // The id is compared after leaving and after a second hover: the same frame must be faded both
    // ways, not destroyed and made again.
    Hover(page, 1, 0);
    EXPECT_EQ(FrameGetChild(page, UI_CCKIND_PVP_NOTE), note) << "the note fades out, it stays";
    Hover(page, 1, 1);
    EXPECT_EQ(FrameGetChild(page, UI_CCKIND_PVP_NOTE), note) << "no second note";
}

} // namespace

} // namespace uicckind_test
