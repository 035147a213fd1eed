#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/rand.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constdye.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/game/charcreate/uicctest.h"

namespace uiccappear_test {

namespace {

using namespace uictltest;
using uicctest::C;

TEST(CharCreatePick, GridKeysWrapWithinTheChoices) {
    // A row reads as key, current choice, number of choices and expected result. A result equal to
    // the count means that no choice was picked, as for key 27 with 10 choices; with no choices
    // the result is 0, which is again the count.
    struct Case {
        uint32_t key;
        uint32_t choice;
        uint32_t count;
        uint32_t next;
    };
    const Case cases[] = {
        {UI_CC_PICK_KEY_LEFT, 0, 10, 9},  // the first choice jumps to the last
        {UI_CC_PICK_KEY_LEFT, 5, 10, 4},  //
        {UI_CC_PICK_KEY_RIGHT, 9, 10, 0}, // the last wraps to the first
        {UI_CC_PICK_KEY_RIGHT, 3, 10, 4}, //
        {UI_CC_PICK_KEY_DOWN, 2, 10, 6},  // a row further
        {UI_CC_PICK_KEY_DOWN, 7, 10, 3},  // past the end: the same column of the first row
        {UI_CC_PICK_KEY_DOWN, 6, 10, 2},  // row 3 holds only 8 and 9
        {UI_CC_PICK_KEY_UP, 6, 10, 2},    //
        {UI_CC_PICK_KEY_UP, 1, 10, 9},    // up from the first row: the last row's cell
        {UI_CC_PICK_KEY_UP, 3, 10, 7},    // column 3 has no cell in the last row
        {UI_CC_PICK_KEY_UP, 0, 1, 0},     // a single choice stays
        {UI_CC_PICK_KEY_LEFT, 0, 0, 0},   // no choices: nothing
        {UI_CC_PICK_KEY_UP, 0, 0, 0},     //
        {27, 4, 10, 10},                  // not a grid key
    };
    // The grid is four wide, so up from 1 of 10 aims at 8 + 1 = 9, while up from 3 would aim at
    // 11, past the end, and settles a row higher on 7.
    for (const Case& c : cases)
        EXPECT_EQ(UiCharCreatePickStep(c.key, c.choice, c.count), c.next)
            << "key " << c.key << " from " << c.choice << " of " << c.count;
}

class CharCreateAppearance : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        C() = uicctest::ContextScript();
        // A fixed seed keeps anything drawn at random the same from run to run.
        RandomSeed(7, 11);
        // The scripted services go in before the context is set up, so that its initialisation
        // already runs against them. TearDown takes them out again, or they would leak into later
        // tests.
        CharCreateCtxSetServicesForTest(&uicctest::ContextServices());
        m_scene = MakeAt(0, 0, 0, 1024, 768);
        // Answers the doll extent query that the height slider page sends on each render. The hook
        // captures the fixture and reads m_extent when called, so a test can move the doll after
        // SetUp by changing the two floats.
        T().hooks[m_scene] = [this](const FrameMsgHdr* hdr, const void*, void* out) -> uint32_t {
            if (hdr->msgId == 73 && out) {
                static_cast<float*>(out)[0] = m_extent[0];
                static_cast<float*>(out)[1] = m_extent[1];
            }
            return ~0u;
        };
        CharCreateCtxInit(&m_ctx, m_scene);
        CharCreateCtxSetState(&m_ctx, UI_CC_STATE_APPEARANCE);
        m_parent = MakeParent();
    }
    void TearDown() override {
        CharCreateCtxSetServicesForTest(nullptr);
        UiControlTest::TearDown();
    }
    // Creates a picker for one property, gives it the size it measures for itself and steps once
    // so that its layout is in place. The parameters live on this stack frame, so their address is
    // good only while this method runs.
    uint32_t MakePicker(uint32_t property) {
        const UiCharCreatePickParams params = {&m_ctx, property, 5};
        const uint32_t picker = FrameCreate(m_parent, 0x100, 0, UiCharCreatePickProc,
                                            reinterpret_cast<uintptr_t>(&params), nullptr);
        const FramePoint size = FrameMeasure(picker, {1024, 768});
        FrameSetRect(picker, {100, 100}, size);
        Step();
        return picker;
    }
    // Turns the stored property value back into a choice index by mapping each index in turn and
    // comparing. The first match wins; ~0u means that none of the first 64 choices maps to the
    // stored value.
    uint32_t Choice(uint32_t property) {
        const uint32_t stored = CharCreateCtxGetProperty(&m_ctx, property);
        for (uint32_t i = 0; i < 64; ++i) {
            if (CharCreateMapChoice(property, i, m_ctx.chapterIndex, m_ctx.sex, m_ctx.profession) ==
                stored)
                return i;
        }
        return ~0u;
    }

    // Pages receive the address of this context as their creation parameter, so it has to outlive
    // them within a test.
    UiCharCreateContext m_ctx = {};
    uint32_t m_scene = 0;
    uint32_t m_parent = 0;
    // Top and bottom of the doll in -1..1 down the screen. Both at zero stands for a doll that is
    // not visible.
    float m_extent[2] = {0, 0};
};

// Four cells a row from the bottom up, 73 apart; the picker as high as its rows.
TEST_F(CharCreateAppearance, PickerCellsFillRowsFromTheBottom) {
    const uint32_t count = CharCreateChoiceCount(CHAR_APPEARANCE_HAIR_COLOR, m_ctx.chapterIndex,
                                                 m_ctx.sex, m_ctx.profession);
    ASSERT_GE(count, 5u) << "the hair colours of the first chapter fill two rows";
    const uint32_t picker = MakePicker(CHAR_APPEARANCE_HAIR_COLOR);
    // Rounds up to whole rows with at most 16 cells: 5 choices give (5 + 3) / 4 = 2 rows, 16 give
    // 4. Two rows make a picker 2 * 73 + 27 = 173 high.
    const uint32_t rows = (std::min(count, 16u) + 3) / 4;
    const FrameRectF rect = FrameGetScreenRect(picker);
    EXPECT_FLOAT_EQ(rect.x2 - rect.x1, 308);
    EXPECT_FLOAT_EQ(rect.y2 - rect.y1, 73.0f * float(rows) + 27);
    FrameSendMsg(picker, UI_CC_PICK_MSG_EXPAND, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    Step();
    const float height = rect.y2 - rect.y1;
    // Cells 0 and 3 are the ends of the first row and 4 starts the second, which covers both the
    // column step and the row step.
    for (uint32_t cell : {0u, 3u, 4u}) {
        // The cells' child codes start at 3, so cell 4 is child 7.
        const uint32_t id = FrameGetChild(picker, 3 + cell);
        const FrameRectF at = FrameGetScreenRect(id);
        EXPECT_TRUE(FrameIsShown(id));
        EXPECT_NEAR(at.x1 - rect.x1, float(cell % 4) * 73 + 8, 6) << "cell " << cell;
        // In a picker of two rows, 173 high, cell 0 is expected near 173 - 73 - 23 = 77 and cell 4
        // near 173 - 146 - 23 = 4, so the later row lies above.
        EXPECT_NEAR(at.y1 - rect.y1, height - float(cell / 4 + 1) * 73 - 23, 6) << "cell " << cell;
    }
    // With 16 or more choices every cell is in use and there is no spare one to look at.
    if (count < 16) {
        EXPECT_FALSE(FrameIsShown(FrameGetChild(picker, 3 + count))) << "cells past the choices";
    }
}

TEST_F(CharCreateAppearance, KeysAndCellsSetTheProperty) {
    const uint32_t picker = MakePicker(CHAR_APPEARANCE_HAIR_COLOR);
    FrameSendMsg(picker, UI_CC_PICK_MSG_EXPAND, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    ASSERT_EQ(Choice(CHAR_APPEARANCE_HAIR_COLOR), 0u);
    FrameSetFocus(picker);
    Key(UI_CC_PICK_KEY_RIGHT);
    EXPECT_EQ(Choice(CHAR_APPEARANCE_HAIR_COLOR), 1u);
    // Down moves a row of four, from 1 to 5. This needs at least six hair colours; with five the
    // step would wrap back to 1.
    Key(UI_CC_PICK_KEY_DOWN);
    EXPECT_EQ(Choice(CHAR_APPEARANCE_HAIR_COLOR), 5u);
    FrameMouseMsg mouse = {};
    // The press goes straight to the frame of cell 2, so the pointer's position plays no part.
    IFrameSend(FrameGetChild(picker, 3 + 2), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    EXPECT_EQ(Choice(CHAR_APPEARANCE_HAIR_COLOR), 2u) << "a press on a cell picks its choice";
}

// With the composites absent the faces have no choices: keys do nothing and no cell shows.
TEST_F(CharCreateAppearance, APickerWithoutChoicesIgnoresItsKeys) {
    ASSERT_EQ(CharCreateChoiceCount(CHAR_APPEARANCE_FACE, 0, 0, m_ctx.profession), 0u);
    const uint32_t picker = MakePicker(CHAR_APPEARANCE_FACE);
    FrameSendMsg(picker, UI_CC_PICK_MSG_EXPAND, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    // Taken before the keys, so that the comparison after them shows whether one of the four
    // changed anything.
    const uint32_t word = CharCreateCtxGetCurrent(&m_ctx);
    FrameSetFocus(picker);
    for (uint32_t key :
         {UI_CC_PICK_KEY_DOWN, UI_CC_PICK_KEY_LEFT, UI_CC_PICK_KEY_RIGHT, UI_CC_PICK_KEY_UP})
        Key(key);
    EXPECT_EQ(CharCreateCtxGetCurrent(&m_ctx), word);
    for (uint32_t cell = 0; cell < 16; ++cell)
        EXPECT_FALSE(FrameIsShown(FrameGetChild(picker, 3 + cell))) << "cell " << cell;
}

// The group opens the picker under the mouse and folds the others.
TEST_F(CharCreateAppearance, TheHoveredPickerOpens) {
    const uint32_t group = FrameCreate(m_parent, 0, 0, UiCharCreateAppearanceProc,
                                       reinterpret_cast<uintptr_t>(&m_ctx), nullptr);
    FrameSetRect(group, {0, 0}, {1024, 768});
    Step();
    // Asks the four pickers one by one and collects the codes of the open ones, so the comparison
    // fails both when the wrong picker is open and when a second one stays open.
    auto expanded = [&] {
        std::vector<uint32_t> open;
        for (uint32_t code = 0; code < 4; ++code) {
            if (FrameSendMsg(FrameGetChild(group, code), UI_CC_PICK_MSG_GET_EXPANDED, nullptr,
                             nullptr))
                open.push_back(code);
        }
        return open;
    };
    EXPECT_EQ(expanded(), (std::vector<uint32_t>{0})) << "hair style opens first";
    const FrameRectF colour = FrameGetScreenRect(FrameGetChild(group, 1));
    const FramePoint screen = FrameGetScreenSize();
    // The rectangle is in screen units while the move is given in 1024 by 768, so the centre is
    // scaled: on a screen 2048 wide, x 1000 becomes 500.
    MoveTo((colour.x1 + colour.x2) / 2 * 1024 / screen.x,
           (colour.y1 + colour.y2) / 2 * 768 / screen.y);
    Step();
    EXPECT_EQ(expanded(), (std::vector<uint32_t>{1}));
}

// The slider stands beside the doll, spanning its height, and follows property 5; off screen
// it fades away.
TEST_F(CharCreateAppearance, HeightSliderStandsBesideTheDoll) {
    CharCreateCtxSetState(&m_ctx, UI_CC_STATE_BODY);
    // Stored before the page exists, since the page reads the height while it is being created.
    CharCreateCtxSetProperty(&m_ctx, CHAR_APPEARANCE_HEIGHT, 0xE); // -2 in four bits
    const uint32_t page = FrameCreate(m_parent, 0, 1, UiCharCreateBodyScaleProc,
                                      reinterpret_cast<uintptr_t>(&m_ctx), nullptr);
    FrameSetRect(page, {0, 0}, {1024, 768});
    const uint32_t slider = FrameGetChild(page, 1);
    EXPECT_EQ(CtlSliderGetValue(slider), -2) << "four bits, sign extended";

    // The top maps to (-0.5 + 1) / 2 = 0.25 of the root's height and the bottom to 0.75, so the
    // doll covers half of it.
    m_extent[0] = -0.5f; // a quarter down the screen
    m_extent[1] = 0.5f;
    Step();
    Step();
    FramePoint root = {0, 0};
    FrameGetRootSize(&root);
    FramePoint pos, size, parentSize;
    FrameGetRect(slider, &pos, &size, &parentSize, nullptr);
    EXPECT_NEAR(size.x, root.x / 2, 0.5f);
    EXPECT_NEAR(size.y, root.y / 2 + 32, 0.5f) << "the doll's height and 32";

    FrameNotify(slider, CTL_SLIDER_NOTIFY_RELEASED, uintptr_t(intptr_t(3)), 0);
    EXPECT_EQ(CharCreateCtxGetProperty(&m_ctx, CHAR_APPEARANCE_HEIGHT), 3u);
    // The low four bits of -8 are 1000, which is why the property reads 8.
    FrameNotify(slider, CTL_SLIDER_NOTIFY_CHANGED, uintptr_t(intptr_t(-8)), 0);
    EXPECT_EQ(CharCreateCtxGetProperty(&m_ctx, CHAR_APPEARANCE_HEIGHT), 8u);

    m_extent[0] = m_extent[1] = 0; // the doll is off screen
    // The fade out lasts a second, so the loop has to run past it before the opacity is near zero.
    for (int frame = 0; frame < 80; ++frame)
        Step();
    EXPECT_LT(FrameGetOpacity(slider), 0.01f);
}

// A colour pressed in a picker becomes the slot's dye and shows the helm; the check button
// sets and clears the show-helm flag.
TEST_F(CharCreateAppearance, DyePickersStoreTheSlotsDye) {
    CharCreateCtxSetState(&m_ctx, UI_CC_STATE_BODY);
    const uint32_t page = FrameCreate(m_parent, 0, 5, UiCharCreateItemColorProc,
                                      reinterpret_cast<uintptr_t>(&m_ctx), nullptr);
    const uint32_t legs = FrameGetChild(page, 2);
    ASSERT_TRUE(legs);
    // Plays the colour picker inside the legs slot reporting a press on colour 3. The slot passes
    // it to the group with its own number, and the group stores the dye row.
    FrameNotify(FrameGetChild(legs, 2), 6, 3, 0);
    EXPECT_EQ(m_ctx.slots[2].color, ConstDyeGet(3));
    EXPECT_FALSE(CharCreateCtxTestFlag(&m_ctx, CHAR_CREATE_FLAG_SHOW_HELM));
    EXPECT_FALSE(FrameGetChild(legs, 0)) << "only the head has the show-helm button";

    const uint32_t head = FrameGetChild(page, 0);
    FrameNotify(FrameGetChild(head, 2), 6, 5, 0);
    EXPECT_EQ(m_ctx.slots[0].color, ConstDyeGet(5));
    EXPECT_TRUE(CharCreateCtxTestFlag(&m_ctx, CHAR_CREATE_FLAG_SHOW_HELM))
        << "dyeing the helm shows it";
    // Unticking the box clears the flag only; the dye chosen for the head is not touched on this
    // path.
    FrameNotify(FrameGetChild(head, 0), CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_FALSE(CharCreateCtxTestFlag(&m_ctx, CHAR_CREATE_FLAG_SHOW_HELM));
    FrameNotify(FrameGetChild(legs, 2), 6, 99, 0);
    EXPECT_EQ(m_ctx.slots[2].color, ConstDyeGet(3)) << "an index past the dye table is ignored";
}

} // namespace

} // namespace uiccappear_test
