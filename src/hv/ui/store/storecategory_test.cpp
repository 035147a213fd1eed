/*
 * Drives the category page under a stub parent, then checks where its children end up and which
 * messages it sends. The fixture's hook fills in the cart button's rectangle when the page asks
 * and counts the questions. Tests choose a category or an entry by broadcast, let the movement run
 * out with Settle, and read placements and opacities back. The featured-entry lookup is tested
 * first, without a page. Heights grow upwards, so a placement's d is its top edge.
 */
#include "hv/ui/store/storecategory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storedetails.h"
#include "hv/ui/store/storeitemlist.h"
#include "hv/ui/store/storetest.h"

namespace {

using storetest::Seen;
using storetest::TestArchive;
using storetest::Value;

const FrameRectF CART = {600, 700, 640, 732};

class StoreCategoryPage : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_archive.Open();
        m_parent = MakeParent();
        // The store window's part: the cart button's rectangle.
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
                const auto* n = static_cast<const FrameNotifyMsg*>(arg);
                if (n->notifyId == STORE_CATEGORY_NOTIFY_CART_RECT && n->param2) {
                    *reinterpret_cast<FrameRectF*>(n->param2) = CART;
                    ++m_cartAsked;
                }
            }
            return ~0u;
        };
    }
    void TearDown() override {
        m_archive.Close();
        StoreTest::TearDown();
    }
    uint32_t MakePage() {
        m_page = FrameCreate(m_parent, 0, 18, StoreCategoryPageProc, 0, nullptr);
        FrameSetRect(m_page, {0, 0}, {1024, 768});
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    // Where the page placed a child at its last render: {x, y, right, top}.
    static FramePlacement Placed(uint32_t frame) { return FrameLookup(frame)->rect.placement; }
    int32_t PanelEntry(uint32_t code) const {
        return StoreDetailsGetEntry(CtlViewGetPage(Child(code)));
    }
    // Runs 60 steps of 50, 3000 in all, which brings the slides and fades within the 0.1 the tests
    // allow. Placements read sooner may still be on the move.
    void Settle() {
        for (int i = 0; i < 60; ++i)
            Step(50);
    }
    static void Choose(uint32_t category) {
        FrameBroadcastMsg(STORE_MSG_CATEGORY_CHANGED, Value(category), nullptr);
    }
    static void ShowEntry(int32_t entry) {
        FrameBroadcastMsg(STORE_MSG_SHOW_ENTRY, Value(uint32_t(entry)), nullptr);
    }

    TestArchive m_archive;
    uint32_t m_parent = 0, m_page = 0;
    int m_cartAsked = 0;
};

// The winner follows the category's own candidate order, not the offered list's: {19, 42} gives
// 42, though 19 wins when offered alone. Entry 17 counts for category 0 but not for category 1,
// which gives -1.
TEST(StoreCategoryFeatured, TheFirstOfferedCandidateOfTheCategory) {
    const struct {
        std::vector<uint32_t> offered;
        uint32_t category;
        int32_t featured;
    } cases[] = {
        {{}, 0, -1},       {{}, 1, -1},   {{66, 17}, 0, 17}, {{63, 0}, 0, 0},
        {{19, 42}, 1, 42}, {{19}, 1, 19}, {{17}, 1, -1},     {{17, 90}, 2, -1},
    };
    for (const auto& c : cases) {
        storetest::OfferedEntries() = c.offered;
        StoreSetOfferTestForTest(storetest::IsOfferedForTest);
        EXPECT_EQ(StoreCategoryFeatured(c.category), c.featured) << c.category;
    }
    // The offer test outlives this test, so it is put back for the ones that follow.
    StoreSetOfferTestForTest(nullptr);
}

TEST_F(StoreCategoryPage, WithNothingOfferedTheListStaysAwayAndNoEntryShows) {
    MakePage();
    // Drops what creating the page sent, so the loop below sees what the choice caused.
    TakeSeen();
    Choose(0);
    Settle();
    // At a width of 290 the list's right edge lies at -50, fully outside the page.
    EXPECT_FLOAT_EQ(Placed(Child(STORE_CATEGORY_LIST)).a, -340);
    for (const Seen& seen : TakeSeen())
        EXPECT_NE(seen.msg, STORE_MSG_SHOW_ENTRY);
    EXPECT_EQ(PanelEntry(STORE_CATEGORY_PANEL_1), -1);
    EXPECT_EQ(PanelEntry(STORE_CATEGORY_PANEL_2), -1);
}

TEST_F(StoreCategoryPage, AnOfferedFeaturedEntryBringsTheListAndShowsInTheFirstPanel) {
    storetest::Offer({7});
    MakePage();
    TakeSeen();
    Choose(0);
    EXPECT_EQ(PanelEntry(STORE_CATEGORY_PANEL_1), 7);
    bool announced = false;
    for (const Seen& seen : TakeSeen())
        announced |= seen.msg == STORE_MSG_SHOW_ENTRY && seen.a == 7;
    EXPECT_TRUE(announced);
    Settle();
    const FramePlacement list = Placed(Child(STORE_CATEGORY_LIST));
    EXPECT_NEAR(list.a, -10, 0.1f);
    EXPECT_FLOAT_EQ(list.b, 66);
    EXPECT_FLOAT_EQ(list.c - list.a, 290);
    EXPECT_FLOAT_EQ(list.d - list.b, 768 - 66);
    const FramePlacement shown = Placed(Child(STORE_CATEGORY_PANEL_1));
    // The list ends at -10 + 290 = 280, so the shown panel starts 35 to its right. The other panel
    // waits one page width further on, at 1339.
    EXPECT_NEAR(shown.a, 315, 0.1f);
    EXPECT_NEAR(shown.d, 768 - 25, 0.1f); // its top 25 below the page's
    EXPECT_LE(shown.c - shown.a, 1024 - 290 - 50);
    EXPECT_NEAR(Placed(Child(STORE_CATEGORY_PANEL_2)).a, 1024 + 315, 0.1f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(Child(STORE_CATEGORY_PANEL_1)), 1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(Child(STORE_CATEGORY_PANEL_2)), 0);
}

TEST_F(StoreCategoryPage, EachNewEntrySwapsThePanels) {
    MakePage();
    ShowEntry(5);
    EXPECT_EQ(PanelEntry(STORE_CATEGORY_PANEL_1), 5);
    ShowEntry(6);
    EXPECT_EQ(PanelEntry(STORE_CATEGORY_PANEL_2), 6);
    // If a repeat swapped the panels, 6 would land in panel 1 and the 8 below in panel 2, which
    // the next check would catch.
    ShowEntry(6); // the same: nothing
    ShowEntry(8);
    EXPECT_EQ(PanelEntry(STORE_CATEGORY_PANEL_1), 8);
    Settle();
    EXPECT_NEAR(Placed(Child(STORE_CATEGORY_PANEL_1)).a, 315, 0.1f);
    EXPECT_NEAR(Placed(Child(STORE_CATEGORY_PANEL_2)).a, 1024 + 315, 0.1f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(Child(STORE_CATEGORY_PANEL_1)), 1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(Child(STORE_CATEGORY_PANEL_2)), 0);
}

TEST_F(StoreCategoryPage, ForgettingTheCategoryLetsTheSameOneBeChosenAgain) {
    storetest::Offer({7});
    MakePage();
    Choose(0);
    Settle();
    TakeSeen();
    FrameSendMsg(m_page, STORE_CATEGORY_MSG_FORGET, nullptr, nullptr);
    EXPECT_EQ(TakeSeen(), (std::vector<Seen>{{STORE_MSG_SELECTION_CLEARED, 0, 0}}));
    Settle();
    EXPECT_FLOAT_EQ(Placed(Child(STORE_CATEGORY_LIST)).a, -340 + 330 * 0); // slid away
    Choose(0);
    Settle();
    EXPECT_NEAR(Placed(Child(STORE_CATEGORY_LIST)).a, -10, 0.1f);
}

TEST_F(StoreCategoryPage, AnEntryPutInTheCartFliesFromItsDescriptionToTheCartButton) {
    storetest::SetAccount(1, 0);
    MakePage();
    ShowEntry(37);
    Settle();
    const uint32_t details = CtlViewGetPage(Child(STORE_CATEGORY_PANEL_1));
    // The text's corner is relative to the details frame, while the flying popup is a child of the
    // page, so the corner is mapped before the two are compared.
    const FramePoint text = FrameMapPoint(details,
                                          {Placed(FrameGetChild(details, STORE_DETAILS_TEXT)).a,
                                           Placed(FrameGetChild(details, STORE_DETAILS_TEXT)).b},
                                          m_page);
    FramePoint textPos = {}, textSize = {};
    FrameGetRect(FrameGetChild(details, STORE_DETAILS_TEXT), &textPos, &textSize, nullptr, nullptr);
    FrameNotify(FrameGetChild(details, STORE_DETAILS_ADD), STORE_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(m_cartAsked, 1);
    const uint32_t fly = Child(STORE_CATEGORY_FLY);
    ASSERT_TRUE(fly);
    EXPECT_EQ(FrameLookup(fly)->depth, 3);
    // The popup's path (its own rule) from the record the page made: the description's corner
    // and size in page units to the cart button's top centre, shrinking to the button's height.
    float elapsed = 0;
    // A second frame listens for the same render message to learn the elapsed time of each step,
    // so the test's spring advances by the amounts the popup's does.
    const uint32_t watch = Make();
    FrameRegisterMsg(watch, FRAME_MSG_RENDER_ALL);
    frtest::T().hooks[watch] = [&elapsed](const FrameMsgHdr* hdr, const void* arg,
                                          void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_RENDER_ALL)
            elapsed = *static_cast<const float*>(arg);
        return ~0u;
    };
    UiSpring1 spring = {0.25f, 0, 1, 0};
    for (int i = 0; i < 5; ++i) {
        Step(20);
        UiSpring1Step(&spring, elapsed);
        // At t = 0 the cosine and sine terms are 0 and the popup sits on the text's corner. At t =
        // 0.25 they swing it half a text width left and half a text height up. At t = 1 they are 0
        // again and it sits at x 620, y 732, with a width of 32.
        const float t = spring.current, pi = 3.14159265f;
        const float side = CART.y2 - CART.y1;
        const float x = text.x + ((CART.x1 + CART.x2) / 2 - text.x) * t +
                        std::cos(2 * pi * t + pi / 2) * textSize.x / 2;
        const float y = text.y + (CART.y2 - text.y) * t + std::sin(2 * pi * t) * textSize.y / 2;
        EXPECT_NEAR(Placed(fly).a, x, 0.5f) << i;
        EXPECT_NEAR(Placed(fly).b, y, 0.5f) << i;
        EXPECT_NEAR(Placed(fly).c - Placed(fly).a, textSize.x + (side - textSize.x) * t, 0.5f) << i;
    }
}

} // namespace
