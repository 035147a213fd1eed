/*
 * Runs the promotion page in a test window and reads back its texts, notifications, sounds and
 * painted layers. The fixture puts a recorder in place of the texture transform, so mirrored bands
 * can be checked as plain matrices without a model. Most tests build the page alone through
 * MakePage; the last one opens the whole store and follows its states.
 */
#include "hv/ui/store/storepromo.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storewindowtest.h"

namespace {

using Matrix = std::array<float, 12>;

// One list serves all tests, which is why SetUp has to empty it.
std::vector<Matrix>& Mirrors() {
    static std::vector<Matrix> s_mirrors;
    return s_mirrors;
}

// Stores the matrix row by row, so rows[0][3] lands at index 3 and rows[1][1] at index 5.
void RecordMirror(HandleRec*, const float rows[3][4]) {
    Matrix m = {};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            m[4 * r + c] = rows[r][c];
    Mirrors().push_back(m);
}

class StorePromo : public storetest::StoreWindowTest {
protected:
    void SetUp() override {
        StoreWindowTest::SetUp();
        Mirrors().clear();
        StorePromoSetTexTransformForTest(RecordMirror);
    }
    void TearDown() override {
        // The recorder is set for the whole process; left in place, it would catch the mirrors of
        // later tests.
        StorePromoSetTexTransformForTest(nullptr);
        StoreWindowTest::TearDown();
    }
    // Set the cart's currency before calling this: the page picks its texts while it is created
    // and does not change them afterwards.
    uint32_t MakePage() {
        m_page = FrameCreate(m_game, 0, 15, StorePromoProc, 0, nullptr);
        FrameSetRect(m_page, {0, 0}, {1000, 700});
        frtest::AnswerDecodes();
        Step(16);
        Step(16);
        return m_page;
    }
    // Sends the press straight to the page in the page's own coordinates, so the page's hit test
    // decides alone whether the link was meant.
    void PressAt(float x, float y) {
        FrameMouseMsg mouse = {0, 0, x, y, 1, 1, 0};
        IFrameSend(m_page, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }

    uint32_t m_page = 0;
};

TEST_F(StorePromo, TextsFollowTheCurrencyInRowsTwoAndEight) {
    const uint32_t row2[4] = {75240, 75240, 75241, 75242};
    const uint32_t row8[4] = {63731, 63731, 63732, 63733};
    for (uint32_t currency = 0; currency < 4; ++currency) {
        EXPECT_EQ(StorePromoTextId(2, currency), row2[currency]);
        EXPECT_EQ(StorePromoTextId(8, currency), row8[currency]);
        for (uint32_t row : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 11u})
            EXPECT_EQ(StorePromoTextId(row, currency), StorePromoTextId(row, 0)) << row;
    }
    m_cart.currency = 2;
    MakePage();
    EXPECT_EQ(storetest::CodedOf(FrameGetChild(m_page, STORE_PROMO_TEXT_FIRST + 2)),
              std::u16string(TextEncode(75241)));
    EXPECT_EQ(storetest::CodedOf(FrameGetChild(m_page, STORE_PROMO_TEXT_FIRST + 8)),
              std::u16string(TextEncode(63732)));
    EXPECT_EQ(storetest::CodedOf(FrameGetChild(m_page, STORE_PROMO_LINK)),
              std::u16string(TextEncode(63737)));
}

TEST_F(StorePromo, OnlyAPressOnTheLinkLeavesButEveryPressClicks) {
    MakePage();
    FramePoint pos = {}, size = {};
    FrameGetRect(FrameGetChild(m_page, STORE_PROMO_LINK), &pos, &size, nullptr, nullptr);
    ASSERT_GT(size.x, 0);
    storetest::Sounds().clear();
    // 5 units left of the link and 40 above its upper edge, so it misses in both directions.
    PressAt(pos.x - 5, pos.y + size.y + 40);
    EXPECT_TRUE(NotesOf(m_page).empty());
    PressAt(pos.x + size.x / 2, pos.y + size.y / 2);
    EXPECT_EQ(NotesOf(m_page), std::vector<uint32_t>{STORE_PROMO_NOTIFY_LEAVE});
    // Two presses, two clicks, though only the second one sent a notification.
    EXPECT_EQ(storetest::Sounds().size(), 2u);
}

TEST_F(StorePromo, TheTwoBandedTextsDrawTheirBandMirrored) {
    MakePage();
    Step(16);
    // One matrix for each banded text. Several steps have run by now, so a higher count would mean
    // the bands were painted again without need.
    ASSERT_EQ(Mirrors().size(), 2u);
    const Matrix mirror = {-1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(Mirrors()[0], mirror);
    EXPECT_EQ(Mirrors()[1], mirror);
    for (uint32_t row : {9u, 11u})
        EXPECT_EQ(uictltest::Layer(FrameGetChild(m_page, STORE_PROMO_TEXT_FIRST + row), 7),
                  "art:200548");
    EXPECT_EQ(uictltest::Layer(FrameGetChild(m_page, STORE_PROMO_TEXT_FIRST + 8), 7), "");
    // The arts must follow each other in this order: the band at the bottom, the strip, then the
    // art above it.
    EXPECT_EQ(uictltest::Layer(m_page, 0).find("art:341300 art:296979 art:327189") !=
                  std::string::npos,
              true)
        << uictltest::Layer(m_page, 0);
}

TEST_F(StorePromo, TheStoreShowsItOnceAndItsLinkReturnsToTheStartPage) {
    OpenStore(7, 0, 1);
    Post(STORE_EVENT_OPEN, Result(0));
    Post(STORE_EVENT_DATA, storetest::ShopData(1, 0, {{2, {1, 2, 3, 4}}}));
    ASSERT_EQ(State(), STORE_STATE_PROMO);
    const uint32_t promo = Child(STORE_CHILD_PROMO);
    ASSERT_TRUE(promo);
    // Stands in for a press on the link; the store must react to the notification alone.
    FrameNotify(promo, STORE_PROMO_NOTIFY_LEAVE, 0, 0);
    EXPECT_EQ(State(), STORE_STATE_START_PAGE);
}

} // namespace
