/*
 * Feeds mouse, drag, drop and item-use messages to the game view's handlers and compares the calls
 * they cause with expected text lines. F() is the fake world whose fields set the scene, and
 * TakeLog() hands over the lines recorded since it was last called, so each check sees just its
 * own step. GmViewGetState() lives outside the fake, so resetting F() does not reset it and tests
 * set the flags and times they depend on by hand. The table tests install a fresh Fake, run the
 * row's setup, send one message and compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/game/item/gmgoldsplit.h"
#include "hv/ui/game/item/gmitemhelpers.h"
#include "hv/ui/game/view/gmviewinputtest.h"

// Named, so that the batched build never meets another file's helpers of the same name.
namespace gmviewmousetest {
namespace {

using namespace gminputtest;
using Lines = std::vector<std::string>;

// Adds nothing to the fixture except the suite name; m_view, the frame under test, comes from
// InputTest.
class GmViewMouse : public InputTest {};

// Held-button bits as the event layer numbers the buttons: 0 left, 1 middle, 2 right.
constexpr uint32_t LEFT = 1, MIDDLE = 2, RIGHT = 4;

// One press and the complete, ordered log it must leave. An empty list of calls is a real
// expectation: the press must cause no logged call at all.
struct DownCase {
    const char* name;
    // May be null, for a row that is content with the defaults the loop sets.
    std::function<void()> setup;
    // In these rows the values read as button, double-click mark, x, y, a flag for being over the
    // scene, held buttons and modifier bits. The held buttons already include the one just
    // pressed.
    FrameMouseMsg msg;
    Lines calls;
};

void Privileged() {
    F().privileged = true;
}

// The held mask goes to GmWalkMouseButtons unchanged, so right plus middle reads 4 + 2 = 6 and
// left plus right 1 + 4 = 5. A second button pressed during a look does not start another look,
// which is why the row with right held expects no camera call.
TEST_F(GmViewMouse, ButtonDownLooksPicksOrWalks) {
    const float inf = INFINITY;
    const DownCase cases[] = {
        {"right: mouse look",
         nullptr,
         {2, 0, 0, 0, 1, RIGHT, 0},
         {"GmCamSetMode(5,1)", "FrameCaptureMouseButton(2)", "GmWalkMouseButtons(4,1)"}},
        {"middle: mouse look",
         nullptr,
         {1, 0, 0, 0, 1, MIDDLE, 0},
         {"GmCamSetMode(5,1)", "FrameCaptureMouseButton(1)", "GmWalkMouseButtons(2,1)"}},
        {"middle with right held",
         nullptr,
         {1, 0, 0, 0, 1, RIGHT | MIDDLE, 0},
         {"GmWalkMouseButtons(6,1)"}},
        {"left on an agent",
         [] { F().pick = 7; },
         {0, 0, 0.5f, 0.5f, 1, LEFT, 0},
         {"GmViewCloseNpcDialogs()", "AvPickAgent(100673243)", "Broadcast(0x100000B1,2,7)",
          "GmWalkMouseButtons(1,1)"}},
        {"double click on an agent",
         [] { F().pick = 7; },
         {0, 1, 0.5f, 0.5f, 1, LEFT, 0},
         {"GmViewCloseNpcDialogs()", "AvPickAgent(100673243)", "Broadcast(0x100000B1,3,7)",
          "GmWalkMouseButtons(1,1)"}},
        {"left on the ground",
         nullptr,
         {0, 0, 0.5f, 0.5f, 1, LEFT, 0},
         {"GmViewCloseNpcDialogs()", "AvPickAgent(100673243)", "GmCamNoteMoveClick()",
          "GmWalkMouseDownGround()", "GmWalkMouseButtons(1,1)"}},
        {"observer on the ground",
         [] { F().observer = true; },
         {0, 0, 0.5f, 0.5f, 1, LEFT, 0},
         {"GmViewCloseNpcDialogs()", "AvPickAgent(67118811)"}},
        {"actions suppressed on the ground",
         [] { GmViewGetState().flags |= GM_VIEW_ACTIONS_SUPPRESSED; },
         {0, 0, 0.5f, 0.5f, 1, LEFT, 0},
         {"GmViewCloseNpcDialogs()", "AvPickAgent(100673243)", "GmWalkMouseButtons(1,1)"}},
        {"mission 467 on the ground",
         [] { F().missionId = 467; },
         {0, 0, 0.5f, 0.5f, 1, LEFT, 0},
         {"GmViewCloseNpcDialogs()", "AvPickAgent(100673243)", "GmWalkMouseButtons(1,1)"}},
        {"privileged with all modifiers follows a character",
         [] {
             // Has to run inside the row's setup: the loop replaces the whole Fake first, and a
             // privilege set earlier would be lost.
             Privileged();
             F().pick = 9;
         },
         {0, 0, 0.5f, 0.5f, 1, LEFT, 7},
         {"GmViewCloseNpcDialogs()", "AvPickAgent(219)", "GmCamSetAgent(9)",
          "GmWalkMouseButtons(1,1)"}},
        {"all modifiers without the privilege",
         [] { F().pick = 7; },
         {0, 0, 0.5f, 0.5f, 1, LEFT, 7},
         {"GmViewCloseNpcDialogs()", "AvPickAgent(100673243)", "Broadcast(0x100000B1,2,7)",
          "GmWalkMouseButtons(1,1)"}},
        {"left with right held",
         nullptr,
         {0, 0, 0.5f, 0.5f, 1, LEFT | RIGHT, 0},
         {"GmViewCloseNpcDialogs()", "GmWalkMouseDownElsewhere()", "GmWalkMouseButtons(5,1)"}},
        {"left at no position",
         nullptr,
         {0, 0, inf, 0.5f, 1, LEFT, 0},
         {"GmWalkMouseButtons(1,1)"}},
        {"cinematic", [] { F().cine = true; }, {2, 0, 0, 0, 1, RIGHT, 0}, {}},
    };
    for (const DownCase& c : cases) {
        // Wipes what the previous row left in the fake, so rows can be reordered or removed
        // without changing one another's result.
        F() = Fake();
        Playing();
        // Nothing under the pointer and no view flags are the defaults. They are set before the
        // row's setup runs, because rows such as the agent picks and the suppressed actions
        // override exactly these two.
        F().pick = 0;
        GmViewGetState().flags = 0;
        if (c.setup)
            c.setup();
        GmViewMouseDown(m_view, c.msg);
        EXPECT_EQ(TakeLog(), c.calls) << c.name;
    }
}

// Both handlers must return 0 and log nothing while the map covers the scene. The map counts as
// full through the user data of its frame, so the test writes that value directly.
TEST_F(GmViewMouse, FullScreenWorldMapTakesNoClicksNorWheel) {
    GmViewShowWorldMap(m_view, true);
    FrameSetUserData(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP), GM_WORLD_MAP_FULL);
    // Throws away whatever opening the map logged; otherwise the final emptiness check would see
    // those calls.
    TakeLog();
    EXPECT_EQ(GmViewMouseDown(m_view, {2, 0, 0, 0, 1, RIGHT, 0}), 0u);
    // The wheel delta travels in an unsigned field, so a negative one is stored wrapped and the
    // handler has to read it back as signed.
    EXPECT_EQ(GmViewMouseWheel(m_view, {uint32_t(-240), 0, 0, 0, 0, 0, 0}), 0u);
    EXPECT_TRUE(TakeLog().empty());
}

// One notch is 120 units and the division truncates: -119 gives 0 where rounding down would give
// -1, -121 gives -1, and 360 gives 3. Partial notches still produce a GmCamZoom(0) call.
TEST_F(GmViewMouse, WheelZoomsByWholeNotchesTowardZero) {
    const int32_t deltas[] = {-119, -240, 119, 120, 360, -121};
    for (int32_t delta : deltas)
        GmViewMouseWheel(m_view, {uint32_t(delta), 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(TakeLog(), (Lines{"GmCamZoom(0)", "GmCamZoom(-2)", "GmCamZoom(0)", "GmCamZoom(1)",
                                "GmCamZoom(3)", "GmCamZoom(-1)"}));
    // During a cinematic even two full notches must not reach the camera.
    F().cine = true;
    GmViewMouseWheel(m_view, {240, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(TakeLog().empty());
}

// A plain move replaces the item-drag flag with the two scene flags, so a drag that ended without
// a drop leaves no mark behind.
TEST_F(GmViewMouse, MoveStoresThePositionAndTheSceneFlags) {
    GmViewGetState().flags = GM_VIEW_ITEM_DRAG;
    GmViewMouseMove(m_view, {5, 0, 0.25f, -0.5f, 1, 0, 0});
    EXPECT_EQ(GmViewGetState().flags, GM_VIEW_HOVER_PENDING | GM_VIEW_OVER_SCENE);
    EXPECT_FLOAT_EQ(GmViewGetState().mousePos[0], 0.25f);
    EXPECT_FLOAT_EQ(GmViewGetState().mousePos[1], -0.5f);
    GmViewGetState().flags = 0;
    // The fifth value is 0 here, and the flags must stay as they were cleared just before.
    GmViewMouseMove(m_view, {5, 0, 0.25f, -0.5f, 0, 0, 0}); // over a HUD window, not moved
    EXPECT_EQ(GmViewGetState().flags, 0u);
    F().observer = true;
    GmViewMouseMove(m_view, {5, 0, 0.3f, -0.5f, 1, 0, 0});
    // Three moves were sent, one of them as an observer, yet two calls are expected.
    EXPECT_EQ(TakeLog(), (Lines{"GmWalkMouseMove()", "GmWalkMouseMove()"}));
}

// Left release ends walking, while middle and right release end camera mode 5. GmWalkMouseButtons
// gets the buttons still held, so releasing the middle one with LEFT | MIDDLE in the message
// reports 3.
TEST_F(GmViewMouse, UpEndsLookAndWalkingDragTurns) {
    GmViewMouseUp(m_view, {0, 0, 0, 0, 0, 0, 0});
    GmViewMouseUp(m_view, {1, 0, 0, 0, 0, LEFT | MIDDLE, 0});
    GmViewMouseUp(m_view, {2, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(TakeLog(),
              (Lines{"GmWalkMouseUp()", "GmWalkMouseButtons(0,0)", "GmCamSetMode(5,0)",
                     "GmWalkMouseButtons(3,0)", "GmCamSetMode(5,0)", "GmWalkMouseButtons(0,0)"}));
    // The right button rotates the camera (drag flag 4), the middle one zooms (flag 2).
    GmViewMouseDragMove(m_view, {0, 0, 3, -4, 0, RIGHT, 0});
    GmViewMouseDragMove(m_view, {0, 0, 3, -4, 0, MIDDLE, 0});
    // With all three buttons held the camera flags add up: 1 for left, 2 for middle and 4 for
    // right make 7.
    GmViewMouseDragMove(m_view, {0, 0, 3, -4, 0, LEFT | RIGHT | MIDDLE, 0});
    EXPECT_EQ(TakeLog(), (Lines{"GmCamDrag(4,3,-4)", "GmCamDrag(2,3,-4)", "GmCamDrag(7,3,-4)"}));
    F().observer = true;
    GmViewMouseUp(m_view, {0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(TakeLog().empty());
}

// A drag over the scene and the answer written; ~0u: no answer.
struct DragCase {
    const char* name;
    uint32_t kind;
    // The words the drag carries. An empty list is sent as a null pointer, which is how the row
    // for an item drag without data is made.
    std::vector<uint32_t> data;
    std::function<void()> setup;
    uint32_t answer;
};

// Rows without a setup run on the fake's default map, which the expected answers treat as a game
// map, so only the outpost needs a setter.
void DragInOutpost() {
    F().mapKind = MISSION_MAP_OUTPOST;
}

void Cinematic() {
    F().cine = true;
}

// Separates three results: acceptance with a code, refusal with 0, and no answer. A skill from
// slot 3 in an outpost gets 5, while one from slot 8 leaves the answer untouched.
TEST_F(GmViewMouse, DragOverAnswersByKindAndMap) {
    // Different from every answer the table expects to be written, so an untouched variable can be
    // told from a written 0.
    const uint32_t none = ~0u;
    const DragCase cases[] = {
        {"compass", 0, {}, nullptr, 1},
        {"gold in a game map", 3, {}, nullptr, 5},
        {"gold in an outpost", 3, {}, DragInOutpost, 0},
        {"gold during a cinematic", 3, {}, Cinematic, 0},
        {"an item", 5, {40}, nullptr, 5},
        {"an item that stays", 5, {40}, [] { F().itemFlags[40] = 0x100; }, 0},
        {"an item in an outpost", 5, {40}, DragInOutpost, 0},
        {"an item drag without data", 5, {}, nullptr, 0},
        {"a bag in slot 2", 6, {41}, [] { F().bagSlots[41] = 2; }, 5},
        {"a bag in slot 0", 6, {41}, [] { F().bagSlots[41] = 0; }, 0},
        {"a bag in no slot", 6, {41}, [] { F().bagSlots[41] = 21; }, 0},
        {"a bag with its word",
         6,
         {41},
         [] {
             F().bagSlots[41] = 2;
             F().bagWords[41] = 1;
         },
         0},
        {"an unknown bag", 6, {41}, nullptr, 0},
        {"kind 7", 7, {}, DragInOutpost, 5},
        {"a skill in an outpost", 8, {100, 1, 3}, DragInOutpost, 5},
        {"a skill from slot 8", 8, {100, 1, 8}, DragInOutpost, none},
        {"a skill in a game map", 8, {100, 1, 3}, nullptr, none},
        {"kind 9", 9, {}, nullptr, 9},
        {"kind 10", 10, {}, nullptr, 10},
        {"a tool over a marked gadget",
         15,
         {44},
         [] {
             // This row and the next differ in gadgetData alone. That shows the gadget's mark, not
             // its type or its being hovered, turns the answer from 0 to 15.
             F().hover = 50;
             F().valid.insert(50);
             F().types[50] = 512;
             F().gadgetData[50] = 4;
         },
         15},
        {"a tool over another gadget",
         15,
         {44},
         [] {
             F().hover = 50;
             F().valid.insert(50);
             F().types[50] = 512;
         },
         0},
        {"a tool over nothing", 15, {44}, nullptr, none},
        {"kind 1", 1, {}, nullptr, none},
        {"kind 11", 11, {}, nullptr, none},
        {"kind 14", 14, {}, nullptr, none},
    };
    for (const DragCase& c : cases) {
        F() = Fake();
        if (c.setup)
            c.setup();
        uint32_t answer = none;
        // The message holds the address of the local answer as an integer; the handler writes its
        // verdict there before the call returns.
        FrameDragMsg msg = {0.1f,
                            0.2f,
                            c.kind,
                            c.data.empty() ? nullptr : c.data.data(),
                            reinterpret_cast<uintptr_t>(&answer),
                            0,
                            0};
        GmViewDragOver(m_view, msg);
        EXPECT_EQ(answer, c.answer) << c.name;
    }
}

// Unlike a plain move, dragging a tool sets the item-drag flag next to the hover and scene flags,
// and it stores the pointer position as a move does.
TEST_F(GmViewMouse, ToolDragMarksTheSceneAndThePointer) {
    uint32_t answer = 0;
    const uint32_t tool[] = {44};
    GmViewDragOver(m_view,
                   {0.1f, 0.2f, GM_DRAG_TOOL, tool, reinterpret_cast<uintptr_t>(&answer), 0, 0});
    EXPECT_EQ(GmViewGetState().flags,
              GM_VIEW_HOVER_PENDING | GM_VIEW_OVER_SCENE | GM_VIEW_ITEM_DRAG);
    EXPECT_FLOAT_EQ(GmViewGetState().mousePos[1], 0.2f);
}

struct DropCase {
    const char* name;
    uint32_t kind;
    // The code the drag-over step settled on. A drop with 0 here must do nothing, even when the
    // gold or item is there.
    uint32_t answer;
    std::vector<uint32_t> data;
    std::function<void()> setup;
    Lines calls;
};

// The drop trusts the earlier answer for the kind but still looks at the world: no gold drops
// nothing, and a hovered agent that is no longer valid gets no item used on it.
TEST_F(GmViewMouse, DropsActOnTheAcceptedKind) {
    const DropCase cases[] = {
        {"on the compass", 0, 1, {}, nullptr, {"Msg(13,70,drop)"}},
        {"one gold", 3, 5, {}, [] { F().gold = 1; }, {"CharCliDropGold(1)"}},
        {"no gold", 3, 5, {}, nullptr, {}},
        {"refused gold", 3, 0, {}, [] { F().gold = 1; }, {}},
        {"a single item", 5, 5, {40}, nullptr, {"CharCliDropItem(40)"}},
        {"a bag", 6, 5, {41}, nullptr, {"CharCliDropItem(41)"}},
        {"a refused item", 5, 0, {40}, nullptr, {}},
        {"a tool on the hover agent",
         15,
         15,
         {44},
         [] {
             F().hover = 50;
             F().valid.insert(50);
         },
         {"CharCliUseItemOnAgent(50,44)"}},
        {"a tool after the agent went", 15, 15, {44}, [] { F().hover = 50; }, {}},
    };
    for (const DropCase& c : cases) {
        F() = Fake();
        // Puts the last trade a minute back, because a trade closed moments ago makes dropping an
        // item ask first.
        GmViewGetState().lastTradeCloseMs = TimeGetMs() - 60000;
        if (c.setup)
            c.setup();
        // The fifth value is the answer itself here, where GmViewDragOver receives the address to
        // write it to.
        GmViewDrop(m_view,
                   {0, 0, c.kind, c.data.empty() ? nullptr : c.data.data(), c.answer, 0, 0});
        EXPECT_EQ(TakeLog(), c.calls) << c.name;
    }
}

// With 500 gold the drop asks for an amount, where a single coin is dropped without asking. A
// second drop must leave the same window in place.
TEST_F(GmViewMouse, GoldDropOpensTheAmountWindowOnce) {
    F().gold = 500;
    GmViewDrop(m_view, {0, 0, GM_DRAG_GOLD, nullptr, GM_DRAG_ACCEPT, 0, 0});
    const uint32_t window = FrameGetChild(m_view, GM_CONTROL_GOLD_AMOUNT);
    // Stops the test here, as the remaining checks all look inside this window.
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(FrameHasClass(window, GmGoldSplitProc)) << "the gold amount dialog asks";
    std::u16string prompt;
    CtlTextGetCodedText(FrameGetChild(window, GM_GOLD_SPLIT_TXT_PROMPT), &prompt);
    EXPECT_EQ(prompt, std::u16string(TextEncode(809)));
    EXPECT_TRUE(FrameIsValid(FrameGetChild(window, GM_GOLD_SPLIT_GOLD_EDIT)));
    GmViewDrop(m_view, {0, 0, GM_DRAG_GOLD, nullptr, GM_DRAG_ACCEPT, 0, 0});
    EXPECT_EQ(FrameGetChild(m_view, GM_CONTROL_GOLD_AMOUNT), window);
    // Opening the window must not drop gold yet; that waits for the amount.
    EXPECT_TRUE(TakeLog().empty());
}

// Covers what using an item from the inventory leads to: a split window for stacks, a question
// around trades, a plain drop in a game map and nothing in an outpost.
TEST_F(GmViewMouse, UsingAnItemSplitsAsksOrDrops) {
    struct Case {
        const char* name;
        // Takes the view, since some rows have to create a child window in it.
        std::function<void(uint32_t view)> setup;
        uint32_t child; // the window it opens; 0: none
        Lines calls;
    };
    const Case cases[] = {
        {"a stack splits",
         [](uint32_t) {
             F().itemQuantity[40] = 3;
             // The split window reads the same stack through the item helpers.
             static GmItemWorld items = GmItemGetWorld();
             // The table is static so that the address given to the helpers is still good after
             // this setup has returned.
             items.quantity = [](uint32_t item) { return item == 40 ? 3u : 0u; };
             GmItemSetWorldForTest(&items);
         },
         GM_CONTROL_ITEM_SPLIT_A,
         {}},
        {"a trade with an offer asks",
         [](uint32_t view) {
             F().tradeOffer = 1;
             // A logging window in dialog 53 records the message it is sent; that is where the Msg
             // line of the two trade rows comes from.
             FrameCreate(view, 0, GM_CONTROL_DIALOG_FIRST + 53, frtest::LogProc, 0, nullptr);
         },
         GM_CONTROL_ITEM_USE_BOX,
         {"Msg(71,71,0)"}},
        {"a trade without an offer drops",
         [](uint32_t view) {
             FrameCreate(view, 0, GM_CONTROL_DIALOG_FIRST + 53, frtest::LogProc, 0, nullptr);
         },
         0,
         {"Msg(71,71,0)", "CharCliDropItem(40)"}},
        {"a trade closed just now asks",
         [](uint32_t) { GmViewGetState().lastTradeCloseMs = TimeGetMs(); },
         GM_CONTROL_ITEM_USE_BOX,
         {}},
        {"in an outpost nothing drops", [](uint32_t) { DragInOutpost(); }, 0, {}},
        {"in a game map it drops", nullptr, 0, {"CharCliDropItem(40)"}},
    };
    for (const Case& c : cases) {
        // A window left by the row before could satisfy this row's check or block a new one, so
        // the view starts empty.
        FrameDestroyChildren(m_view);
        F() = Fake();
        GmViewGetState().lastTradeCloseMs = TimeGetMs() - 60000;
        if (c.setup)
            c.setup(m_view);
        GmViewUseItem(m_view, 40);
        EXPECT_EQ(TakeLog(), c.calls) << c.name;
        if (c.child) {
            EXPECT_NE(FrameGetChild(m_view, c.child), 0u) << c.name;
        }
        if (c.child == GM_CONTROL_ITEM_USE_BOX) {
            // The box remembers the item in its user data, and the yes answer reads it back from
            // there.
            EXPECT_EQ(FrameGetUserData(FrameGetChild(m_view, c.child)), 40u) << c.name;
        }
        // Takes back the item table that the stack row installed, so it does not reach the next
        // row or test.
        GmItemSetWorldForTest(nullptr);
    }
}

} // namespace
} // namespace gmviewmousetest
