/*
 * Drives start menu shortcut icons with simulated mouse input and checks their images, tips,
 * clicks, drags and drops. Before each fixture test an outpost map is entered; most tests then
 * place an icon on the game view, press, move and release over it, and advance the frames before
 * reading results back from the frame tree. Icons are looked up by item, so a test that needs one
 * after a drop asks for it again instead of keeping the old id.
 */
#include "hv/ui/game/startmenu/gmstartmenuicon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "hv/ui/game/testkit/gmstartmenutest.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewinput.h"

namespace gmstartmenuicon_test {

namespace {

using gmstartmenutest::StartMenuTest;

// Chosen by predicate, so the tests need one matching record to exist but do not depend on its
// number.
uint32_t Plain() {
    return gmtestkit::MissionWhere(
        [](const uint32_t* w) { return w[0] != 5 && w[3] != 4 && !(w[4] & (0x40000 | 0x80000)); });
}

class StartMenuIconTest : public StartMenuTest {
protected:
    void SetUp() override {
        StartMenuTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // map.
        ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, Plain()}));
        Advance();
    }
    // Returns whatever IconOf finds after the frames advance, so callers check for 0 before using
    // it.
    uint32_t Place(uint32_t item, FramePoint at) {
        GmStartMenuPlaceIcon(item, m_view, GM_CONTROL_START_MENU_WINDOW_FIRST + item, at);
        Advance();
        return IconOf(item);
    }
    // Drags from the icon's middle by dx, dy and lets go there.
    void DragBy(uint32_t icon, float dx, float dy) {
        // Read once before the press, so the move and the release land on the same spot even if
        // the icon has moved meanwhile.
        const FramePoint from = Screen(icon);
        PressAt(from);
        MoveHeld({from.x + dx, from.y + dy});
        ReleaseAt({from.x + dx, from.y + dy});
        Advance();
    }
};

// For item 0 the highlight adds 1 and the press adds 2 to a base of 8, giving 8 to 11. Bases do
// not follow item order: item 1 starts at 0, and 13 and 14 share an image.
TEST(StartMenuIcon, ImagesFollowThePressAndTheHighlight) {
    struct Case {
        uint32_t item;
        bool pushed, active;
        uint32_t image;
    } cases[] = {
        {0, false, false, 8}, {0, false, true, 9},  {0, true, false, 10},
        {0, true, true, 11},  {1, false, false, 0}, {6, false, false, 68},
        {13, true, true, 55}, {14, true, true, 55}, {16, false, true, 41},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmStartMenuIconImage(c.item, c.pushed, c.active), c.image)
            << "item " << c.item << " pushed " << c.pushed << " active " << c.active;
}

// A shortcut icon carries the item's label as its tip; one inside the menu's list carries none.
TEST_F(StartMenuIconTest, ShortcutsHaveTipsThatOpenTowardsTheMiddle) {
    // The view's size, which puts the right and upper cases 40 units in from the far edges at
    // whatever size the view has. y grows upwards.
    FramePoint view = {0, 0};
    FrameGetRect(m_view, nullptr, &view, nullptr, nullptr);
    struct Case {
        const char* name;
        FramePoint at;
        uint32_t anchor, tip;
    } cases[] = {
        {"lower left", {10, 10}, 10, 3},
        {"lower right", {view.x - 40, 10}, 12, 5},
        {"upper left", {10, view.y - 40}, 3, 10},
        {"upper right", {view.x - 40, view.y - 40}, 5, 12},
    };
    // The same item is placed four times, yet the count further down expects one shortcut: placing
    // it again must not add a second icon.
    for (const Case& c : cases) {
        const uint32_t icon = Place(START_MENU_ITEM_FRIENDS, c.at);
        ASSERT_TRUE(icon) << c.name;
        ASSERT_TRUE(FrameLookup(icon)->tip) << c.name;
        EXPECT_EQ(FrameLookup(icon)->tip->anchorFlags, c.anchor) << c.name;
        EXPECT_EQ(FrameLookup(icon)->tip->tipFlags, c.tip) << c.name;
    }
    FrameSendMsg(Bar(), GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    Advance();
    const uint32_t row = FrameGetChild(Popup(), START_MENU_ITEM_FRIENDS);
    ASSERT_TRUE(row);
    EXPECT_FALSE(FrameHasTooltip(FrameGetChild(row, GM_START_MENU_ROW_ICON)));
    uint32_t rows = 0;
    // Counts the rows that exist instead of assuming one for each item.
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item)
        rows += FrameGetChild(Popup(), item) ? 1 : 0;
    EXPECT_EQ(GmStartMenuIconCount(), rows + 1) << "the shortcut and the rows' icons";
    // Closing the popup must drop the rows' icons from the count at once; no advance runs before
    // the check.
    FrameSendMsg(Bar(), GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    EXPECT_EQ(GmStartMenuIconCount(), 1u);
}

TEST_F(StartMenuIconTest, AClickRunsTheItem) {
    const uint32_t icon = Place(START_MENU_ITEM_INVENTORY, {300, 300});
    ASSERT_TRUE(icon);
    DragBy(icon, 7, 0);
    EXPECT_TRUE(IconOf(START_MENU_ITEM_INVENTORY)) << "7 units are a click, not a drag";
    EXPECT_TRUE(Child(uint32_t(GM_CONTROL_DIALOG_FIRST) + DLG_INVENTORY));
}

TEST_F(StartMenuIconTest, DraggedOntoTheScreenItMovesCentredOnTheDrop) {
    uint32_t icon = Place(START_MENU_ITEM_INVENTORY, {300, 300});
    const FramePoint from = Screen(icon);
    PressAt(from);
    // Straddles the threshold: 7 units must not start a drag, 8 must.
    MoveHeld({from.x + 7, from.y});
    EXPECT_FALSE(IFrameDragActive());
    MoveHeld({from.x + 8, from.y});
    EXPECT_TRUE(IFrameDragActive());
    const FramePoint drop = {500, 200};
    MoveHeld(drop);
    ReleaseAt(drop);
    Advance();
    icon = IconOf(START_MENU_ITEM_INVENTORY);
    ASSERT_TRUE(icon);
    FramePoint pos = {0, 0};
    FrameGetRect(icon, &pos, nullptr, nullptr, nullptr);
    // The drop is in screen coordinates and the icon's rectangle in the view's. Taking off 12,
    // half the icon, gives its corner: a drop mapped to 500, 200 expects 488, 188.
    const FramePoint dropInView = FrameMapPoint(0, drop, m_view);
    EXPECT_FLOAT_EQ(pos.x, dropInView.x - 12);
    EXPECT_FLOAT_EQ(pos.y, dropInView.y - 12);
    EXPECT_FALSE(Child(uint32_t(GM_CONTROL_DIALOG_FIRST) + DLG_INVENTORY)) << "a drag runs nothing";
}

TEST_F(StartMenuIconTest, DroppedOnTheBarItIsRemoved) {
    PlaceBar(600, 10);
    const uint32_t icon = Place(START_MENU_ITEM_QUEST, {300, 300});
    const FramePoint from = Screen(icon), bar = Screen(Bar());
    PressAt(from);
    // 20 units is past the drag threshold, so the icon is already being dragged when it reaches
    // the bar.
    MoveHeld({from.x + 20, from.y});
    MoveHeld(bar);
    ReleaseAt(bar);
    Advance();
    EXPECT_FALSE(IconOf(START_MENU_ITEM_QUEST));
    EXPECT_FALSE(GmStartMenuHasIcon(START_MENU_ITEM_QUEST));
    EXPECT_FALSE(Popup()) << "the drop on the bar opens nothing";
}

TEST_F(StartMenuIconTest, DroppedWhereNothingTakesItItStays) {
    const uint32_t icon = Place(START_MENU_ITEM_QUEST, {300, 300});
    const FramePoint from = Screen(icon);
    PressAt(from);
    MoveHeld({from.x + 20, from.y});
    // A window over the screen that takes no icons.
    const uint32_t chat = MakeAt(m_view, 0, 400, 200, 200, 0, 999);
    FrameSetMouseFlags(chat, 0x8, 0);
    Advance();
    const FramePoint over = Screen(chat);
    MoveHeld(over);
    ReleaseAt(over);
    Advance();
    FramePoint pos = {0, 0};
    FrameGetRect(IconOf(START_MENU_ITEM_QUEST), &pos, nullptr, nullptr, nullptr);
    // The exact placed position, with no centring applied, shows that the refused drop changed
    // nothing.
    EXPECT_FLOAT_EQ(pos.x, 300);
    EXPECT_FLOAT_EQ(pos.y, 300);
}

TEST_F(StartMenuIconTest, TheDragModelIsTheFirstImageAtTheAskedSize) {
    const uint32_t icon = Place(START_MENU_ITEM_GUILD, {300, 300});
    const GmStartMenuDragModelArgs args = {24, 24, 12, 12};
    HandleRec* model = nullptr;
    FrameSendMsg(icon, GM_START_MENU_ICON_MSG_DRAG_MODEL, &args, &model);
    EXPECT_TRUE(model) << "a model over the icon's first image";
    // The test holds the model it was handed and has to close it.
    HandleCloseIfOpen(model);
    // This was the only icon, so the count falls to 0 and a model can no longer be made, even for
    // a valid item and size.
    FrameDestroy(icon);
    EXPECT_EQ(GmStartMenuIconCount(), 0u);
    EXPECT_EQ(GmStartMenuIconDragModel(START_MENU_ITEM_GUILD, args), nullptr)
        << "no list without an icon";
}

} // namespace

} // namespace gmstartmenuicon_test
