/*
 * Checks the matrix card, its keypad and the second-factor dialog, both through their plain helper
 * functions and through real frames. The frame tests create a control under m_parent, give it a
 * size where positions matter, call Step and then read child frames, rectangles and enabled
 * states. Children are found by the bare numbers of the control's child codes, so a renumbered
 * enum breaks these tests. Notifications sent to the parent are compared through the notes that
 * the base fixture gathers.
 */
#include <array>
#include <string>
#include <vector>

#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uimatrix_test {

namespace {

using namespace uictltest;

class UiMatrixTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_parent = MakeParent();
    }
    uint32_t CellType(uint32_t grid, uint32_t item) {
        uint32_t list = FrameGetChild(grid, 0);
        uint32_t cell = CtlFrameListGetItemFrameId(list, item);
        // 99 is not a cell type. A missing cell or an unanswered message therefore cannot pass for
        // a plain cell, whose type is 0.
        uint32_t type = 99;
        if (cell)
            FrameSendMsg(cell, UI_MATRIXCELL_MSG_GET_TYPE, &type, nullptr);
        return type;
    }
    // The items come out in ascending order, so the expected lists must be written in that order
    // too.
    std::vector<uint32_t> Requested(uint32_t grid) {
        std::vector<uint32_t> items;
        for (uint32_t item = 0; item < 100; ++item)
            if (CellType(grid, item) == 2)
                items.push_back(item);
        return items;
    }
    std::u16string EditOf(uint32_t dialog) {
        char16_t text[40] = {};
        CtlEditGetText(FrameGetChild(dialog, 3), 40, text);
        return text;
    }

    uint32_t m_parent = 0;
};

TEST(UiMatrixCells, CellIndexesNameCardCellsAndNothingPastTheCard) {
    // 8 and 9 lie on either side of a row's end: item 19 closes the first row, and the next cell
    // is 21 because item 20 is a row label. 80 is the last cell and 81 the first index past the
    // card.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 11}, {8, 19}, {9, 21}, {40, 55}, {80, 99}, {81, 0}, {1000, 0}, {0xFFFFFFFF, 0},
    };
    for (auto [index, item] : cases)
        EXPECT_EQ(UiMatrixCellItem(index), item) << index;
}

TEST_F(UiMatrixTest, GridLabelsItsEdgesAndMarksTheRequestedCells) {
    // The first, middle and last cells of the card, which land on items 11, 55 and 99.
    const uint32_t cells[3] = {0, 40, 80};
    uint32_t grid = FrameCreate(m_parent, 768, 5, UiMatrixGridProc,
                                reinterpret_cast<uintptr_t>(cells), nullptr);
    FrameSetRect(grid, {0, 0}, {256, 256});
    Step();
    EXPECT_EQ(CellType(grid, 0), 0u);
    for (uint32_t i = 1; i < 10; ++i) {
        EXPECT_EQ(CellType(grid, i), 1u) << "column label " << i;
        EXPECT_EQ(CellType(grid, 10 * i), 1u) << "row label " << i;
    }
    EXPECT_EQ(Requested(grid), (std::vector<uint32_t>{11, 55, 99}));
    // Ten to a row from the top left, each a tenth of the grid.
    FrameRectF first = FrameGetScreenRect(CtlFrameListGetItemFrameId(FrameGetChild(grid, 0), 0));
    FrameRectF last = FrameGetScreenRect(CtlFrameListGetItemFrameId(FrameGetChild(grid, 0), 99));
    FrameRectF whole = FrameGetScreenRect(grid);
    EXPECT_NEAR(first.x1, whole.x1, 0.01);
    EXPECT_NEAR(first.y2, whole.y2, 0.01) << "item 0 at the top left";
    EXPECT_NEAR(first.x2 - first.x1, 25.6, 0.01);
    EXPECT_NEAR(last.x2, whole.x2, 0.01);
    EXPECT_NEAR(last.y1, whole.y1, 0.01) << "item 99 at the bottom right";
}

TEST_F(UiMatrixTest, ServerCellsPastTheCardMarkNothing) {
    // Just the middle index is on the card: 5 in the first row gives 5 + 11 = 16.
    const uint32_t cells[3] = {81, 5, 1000};
    uint32_t grid = FrameCreate(m_parent, 768, 5, UiMatrixGridProc,
                                reinterpret_cast<uintptr_t>(cells), nullptr);
    Step();
    EXPECT_EQ(Requested(grid), (std::vector<uint32_t>{16}));
}

TEST(UiMatrixKeypad, EveryLayoutHoldsEachKeyOnceAndEverySlotIsEquallyLikely) {
    // A fixed seed makes the counts the same on each run, so the tolerance below cannot fail by
    // chance now and then.
    RandomSeed(1234, 5678);
    constexpr unsigned LAYOUTS = 20000;
    unsigned counts[10][10] = {};
    for (unsigned n = 0; n < LAYOUTS; ++n) {
        uint32_t order[10];
        UiMatrixKeypadShuffle(order);
        // Ten values below 10 with no repeat mean that each slot is taken exactly once.
        std::array<bool, 10> seen = {};
        for (uint32_t key = 0; key < 10; ++key) {
            ASSERT_LT(order[key], 10u);
            ASSERT_FALSE(seen[order[key]]) << "slot " << order[key] << " twice";
            seen[order[key]] = true;
            ++counts[key][order[key]];
        }
    }
    // 2,000 expected per key and slot; 5 standard deviations is about 210.
    for (unsigned key = 0; key < 10; ++key)
        for (unsigned slot = 0; slot < 10; ++slot)
            EXPECT_NEAR(double(counts[key][slot]), LAYOUTS / 10.0, 250.0)
                << "key " << key << " slot " << slot;
    RandomSeed(0, 0);
}

TEST_F(UiMatrixTest, KeypadTypesDigitsClearsAndSubmitsTheCode) {
    const uint32_t cells[3] = {0, 1, 2};
    uint32_t dialog =
        FrameCreate(m_parent, 0, 12, UiMatrixCardProc, reinterpret_cast<uintptr_t>(cells), nullptr);
    FrameSetRect(dialog, {100, 100}, {500, 400});
    Step();
    uint32_t keypad = FrameGetChild(dialog, 6), submit = FrameGetChild(dialog, 2);
    ASSERT_TRUE(keypad && submit);
    EXPECT_FALSE(FrameIsEnabled(submit)) << "disabled at creation";
    // The child code of a key is its digit, so this clicks 4 wherever the shuffle has put it.
    CtlBtnClick(FrameGetChild(keypad, 4));
    CtlBtnClick(FrameGetChild(keypad, 2));
    EXPECT_EQ(EditOf(dialog), u"42");
    EXPECT_TRUE(FrameIsEnabled(submit));
    CtlBtnClick(FrameGetChild(keypad, 10));
    EXPECT_EQ(EditOf(dialog), u"");
    EXPECT_FALSE(FrameIsEnabled(submit)) << "key 10 cleared the edit";
    // Forty clicks go well past the limit, so the last nine must leave the text unchanged.
    for (int i = 0; i < 40; ++i)
        CtlBtnClick(FrameGetChild(keypad, 7));
    EXPECT_EQ(EditOf(dialog), std::u16string(31, u'7')) << "the keypad stops at 31";
    // Earlier clicks have left notes behind; they are dropped so that the count below covers the
    // submit alone.
    m_notes.clear();
    CtlBtnClick(submit);
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0].id, UI_MATRIX_NOTIFY_SUBMIT);
    m_notes.clear();
    EXPECT_EQ(EditOf(dialog), u"") << "the edit is cleared after the code left";
    CtlBtnClick(FrameGetChild(dialog, 1));
    EXPECT_EQ(NotesOf(dialog), (std::vector<uint32_t>{UI_MATRIX_NOTIFY_CANCEL}));
}

TEST_F(UiMatrixTest, KeypadKeysMoveBetweenLayoutsAndKeyTenStaysBelow) {
    uint32_t keypad = FrameCreate(m_parent, 768, 6, UiMatrixKeypadProc, 0, nullptr);
    FrameSetRect(keypad, {0, 0}, {200, 200});
    Step();
    std::string first, moved;
    // The positions of the ten keys are joined into one string, so a single comparison shows
    // whether any key has moved.
    for (uint32_t key = 0; key < 10; ++key)
        first += At(FrameGetChild(keypad, key)) + ";";
    std::string clear = At(FrameGetChild(keypad, 10));
    // The height is changed and then set back, which forces new layouts but leaves the final size
    // equal to the first, so the positions can be compared. A shuffle may repeat the old order,
    // once in 3,628,800 on average, hence the further tries.
    for (int n = 0; n < 5 && moved.empty(); ++n) {
        FrameSetRect(keypad, {0, 0}, {200, 201 + float(n)});
        Step();
        FrameSetRect(keypad, {0, 0}, {200, 200});
        Step();
        std::string now;
        for (uint32_t key = 0; key < 10; ++key)
            now += At(FrameGetChild(keypad, key)) + ";";
        if (now != first)
            moved = now;
    }
    EXPECT_FALSE(moved.empty()) << "a new layout moves the digit keys";
    EXPECT_EQ(At(FrameGetChild(keypad, 10)), clear);
}

TEST(UiSecondaryAuthCode, TheLibraryGetsTheDigits) {
    EXPECT_EQ(UiSecondaryAuthCodeValue(u"12345678"), 12345678u);
    EXPECT_EQ(UiSecondaryAuthCodeValue(u"0042"), 42u);
    // Eleven nines go in and the first eight count.
    EXPECT_EQ(UiSecondaryAuthCodeValue(u"99999999999"), 99999999u) << "eight digits at most";
    EXPECT_EQ(UiSecondaryAuthCodeValue(u""), 0u);
}

TEST_F(UiMatrixTest, SecondFactorSendsTheCodeAndEndsOnTheLoginResult) {
    uint32_t dialog = FrameCreate(m_parent, 0, 16, UiSecondaryAuthProc, 4, nullptr);
    Step();
    CtlEditSetText(FrameGetChild(dialog, 3), u"123456");
    CtlBtnClick(FrameGetChild(dialog, 5));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, 5)));
    // Results 42, 49, 241 and 244 end it with cancel still usable; others disable it.
    for (uint32_t result : {49u, 7u}) {
        // The previous result may have disabled cancel, so it is enabled again before each reply.
        FrameEnable(FrameGetChild(dialog, 6), 1);
        uint8_t reply[304] = {};
        // The result is the first four bytes, low byte first. The other bytes are zero, so setting
        // one byte is enough for 49 or 7.
        reply[0] = uint8_t(result);
        FramePostedMsg msg = {14, 0, sizeof(reply), reply};
        IFrameSend(dialog, FRAME_MSG_POSTED, &msg, nullptr);
        EXPECT_EQ(NotesOf(dialog), (std::vector<uint32_t>{UI_SECONDAUTH_NOTIFY_DONE}));
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(dialog, 6)) != 0, result == 49) << result;
    }
}

} // namespace

} // namespace uimatrix_test
