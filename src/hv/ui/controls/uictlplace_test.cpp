/*
 * Drives the placement handle and the small stat controls through real frames and checks where
 * they land, what the window preference holds and which pieces they draw. A placement test first
 * makes a window under the code the handle looks for, then the handle, then sends it messages and
 * reads rectangles back as text of the form x1,y1,x2,y2. The fixture's host parents both, and the
 * preference record is shared by all tests, so it is reset before each one. Geometry is read after
 * a Step, because the handle and its window follow each other over later steps.
 */
#include "hv/ui/controls/uictlplace.h"

#include "hv/ui/controls/uictlapi.h"

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uictlplace_test {

namespace {

using namespace uictltest;

constexpr unsigned PREF = 12;  // any window preference
constexpr uint32_t WINDOW = 7; // the window's code in the host
// The handle's own child code; it differs from WINDOW because both frames are children of the same
// host.
constexpr uint32_t HANDLE = 135;

// A position and a size in the parent's coordinates; y grows upward, so pos is the left bottom
// corner.
struct Placed {
    FramePoint pos;
    FramePoint size;
};

Placed Where(uint32_t frameId) {
    Placed p = {};
    FrameGetRect(frameId, &p.pos, &p.size, nullptr, nullptr);
    return p;
}

// Turns position and size into edges, so {300,200} with {180,120} reads "300,200,480,320" and a
// failed comparison prints all four numbers.
std::string Text(const Placed& p) {
    return Rect({p.pos.x, p.pos.y, p.pos.x + p.size.x, p.pos.y + p.size.y});
}

class UiCtlPlace : public UiEventControlTest {
protected:
    void SetUp() override {
        UiEventControlTest::SetUp();
        m_host = MakeParent();
        // The record outlives a test, so without the reset a placement stored by one test would be
        // the starting point of the next.
        InTick([] { PrefResetWindow(PREF); });
    }
    // The parameters are a local passed by address, so the handle can read them only until this
    // method returns. The step lets the new handle take its place over the window before a test
    // looks at it.
    uint32_t MakeHandle() {
        const UiCtlPlaceParams params = {WINDOW, PREF};
        const uint32_t handle = FrameCreate(m_host, 0, HANDLE, UiCtlPlaceProc,
                                            reinterpret_cast<uintptr_t>(&params), nullptr);
        Step();
        return handle;
    }
    // A window that measures as a fixed size, like a window with a form's minimum.
    uint32_t MakeWindow(Placed at, FramePoint measured) {
        // The measured size is separate from the rectangle set below: a measure of 0 x 0 leaves
        // the set size alone, while 150 x 80 is what the window takes once the handle sizes it.
        const uint32_t window = MakeSized(m_host, WINDOW, measured.x, measured.y);
        FrameSetRect(window, at.pos, at.size);
        Step();
        return window;
    }
    // Sends the key straight to the handle, so a test does not have to give it the focus first.
    void Key(uint32_t handle, uint32_t key) {
        FrameKeyMsg msg = {key, 0, 0};
        InTick([&] { IFrameSend(handle, FRAME_MSG_KEY_DOWN, &msg, nullptr); });
        Step();
    }
    // Fills both code fields of the message alike and passes buttons on, 1 standing for a press.
    // There is no Step here: callers that look at the preference or the focus read them at once.
    void Hover(uint32_t handle, uint32_t code, uint32_t buttons = 0) {
        FrameNonClientMsg msg = {buttons, 0, code, code};
        InTick([&] { IFrameSend(handle, FRAME_MSG_NONCLIENT, &msg, nullptr); });
    }

    uint32_t m_host = 0;
};

// A test whose windows set a frame-rate limit (the options do) still gets its ticks.
TEST_F(UiCtlPlace, TestTicksRunUnderAFrameRateLimit) {
    // The limit is set before the ticks are asked for; if it held any of them back, the count
    // below would stay under 3.
    EventSetFrameRate(60);
    unsigned ran = 0;
    for (int i = 0; i < 3; ++i)
        InTick([&] { ++ran; });
    EXPECT_EQ(ran, 3u);
}

TEST_F(UiCtlPlace, WaitsForAWindowWithoutSizeThenCoversIt) {
    // The window exists but is 0 x 0, so the handle finds its target and still has nothing to lie
    // over.
    const uint32_t window = MakeSized(m_host, WINDOW, 0, 0);
    const uint32_t handle = MakeHandle();
    Step();
    EXPECT_EQ(Where(handle).size.x, 0.0f) << "nothing to cover yet";
    FrameSetRect(window, {300, 200}, {180, 120});
    // Three steps give the handle time to notice the window's new size and settle over it.
    Step();
    Step();
    Step();
    EXPECT_EQ(Text(Where(handle)), "300,200,480,320");
    EXPECT_EQ(Text(Where(window)), "300,200,480,320") << "a window measuring 0 keeps its size";
}

// Each key starts from where the last one left the window. With px as one pixel, x goes 300-px,
// 300-px, 300, 300, 300 and y goes 200, 200+px, 200+px, 200, 200-px, so the window ends one pixel
// below its start.
TEST_F(UiCtlPlace, ArrowKeysMoveByOnePixelAndStoreThePlacement) {
    const uint32_t window = MakeWindow({{300, 200}, {180, 120}}, {0, 0});
    const uint32_t handle = MakeHandle();
    // Frame coordinates need not be whole pixels, so the expected step is the size of a pixel and
    // not 1.
    const float px = FrameGetPixelSize();
    struct Case {
        uint32_t key;
        float dx;
        float dy;
    };
    float x = 300, y = 200;
    for (const Case& c :
         {Case{CTL_KEY_LEFT, -1, 0}, Case{CTL_KEY_UP, 0, 1}, Case{CTL_KEY_RIGHT, 1, 0},
          Case{CTL_KEY_DOWN, 0, -1}, Case{CTL_KEY_DOWN, 0, -1}}) {
        Key(handle, c.key);
        x += c.dx * px;
        y += c.dy * px;
        EXPECT_FLOAT_EQ(Where(window).pos.x, x) << "key " << c.key;
        EXPECT_FLOAT_EQ(Where(window).pos.y, y) << "key " << c.key;
        EXPECT_EQ(Text(Where(handle)), Text(Where(window))) << "the handle moves along";
        FramePlacement placement = {};
        FrameGetPlacement(window, &placement);
        // The expected record is built from the placement the window really has. Only a key was
        // sent, so equality shows that each press stores the placement without a closing message.
        PrefWindow expected = {};
        PrefBuildWindow(PREF, placement, &expected);
        PrefWindow stored = {};
        PrefGetWindow(PREF, &stored);
        EXPECT_TRUE(PrefWindowEqual(stored, expected)) << "key " << c.key;
    }
}

// The dragged corner gives way and the opposite one stays. For the left top square the edges x =
// 500 and y = 100 hold, so a 150 x 80 window gets 500-150 = 350 to 500 and 100 to 180. Plain
// moving keeps the left and top edges, as the right bottom square does.
TEST_F(UiCtlPlace, SizingKeepsTheEdgesOppositeTheHandle) {
    struct Case {
        uint32_t code;
        const char* window; // a window that measures 150 x 80 inside the new handle
    };
    // The handle is pulled out to 100,100 - 500,400.
    const Case cases[] = {
        {UI_HIT_PLACE_LEFT_TOP, "350,100,500,180"},
        {UI_HIT_PLACE_RIGHT_BOTTOM, "100,320,250,400"},
        {UI_HIT_PLACE_RIGHT_TOP, "100,100,250,180"},
        {UI_HIT_PLACE_LEFT_BOTTOM, "350,320,500,400"},
        {UI_HIT_MOVE, "100,320,250,400"},
    };
    // Window and handle are made anew and destroyed in each round, so the code WINDOW names one
    // window at a time.
    for (const Case& c : cases) {
        const uint32_t window = MakeWindow({{300, 200}, {180, 120}}, {150, 80});
        const uint32_t handle = MakeHandle();
        // The hover comes before the rectangle changes, since it tells the handle which square is
        // in use and so which edges must stay.
        Hover(handle, c.code);
        FrameSetRect(handle, {100, 100}, {400, 300});
        Step();
        Step();
        // Checked before the end message: the window already follows while the handle is still 400
        // x 300.
        EXPECT_EQ(Text(Where(window)), c.window) << "code " << c.code;
        // Ending the resize shrinks the handle from its pulled-out size to the rectangle the
        // window really took.
        InTick([&] { IFrameSend(handle, FRAME_MSG_RESIZE_END, nullptr, nullptr); });
        Step();
        Step();
        EXPECT_EQ(Text(Where(handle)), c.window) << "the handle follows the window at the end";
        PrefWindow stored = {};
        PrefGetWindow(PREF, &stored);
        EXPECT_FALSE(PrefIsWindowDefault(PREF)) << "code " << c.code;
        FrameDestroy(handle);
        FrameDestroy(window);
        Step();
    }
}

// Points are in the handle's own coordinates, 200 x 100 with y upward, so {1,99} is the left top
// corner. The last case, {6,6}, is close to a corner yet already past its square and therefore
// moves.
TEST_F(UiCtlPlace, HitCodesOfTheSquares) {
    MakeWindow({{300, 200}, {200, 100}}, {0, 0});
    const uint32_t handle = MakeHandle();
    struct Case {
        float x;
        float y;
        uint32_t code;
    };
    const Case cases[] = {
        {1, 99, UI_HIT_PLACE_LEFT_TOP},
        {199, 99, UI_HIT_PLACE_RIGHT_TOP},
        {199, 1, UI_HIT_PLACE_RIGHT_BOTTOM},
        {1, 1, UI_HIT_PLACE_LEFT_BOTTOM},
        {100, 97, UI_HIT_PLACE_TOP},
        {197, 50, UI_HIT_PLACE_RIGHT},
        {100, 3, UI_HIT_PLACE_BOTTOM},
        {3, 50, UI_HIT_PLACE_LEFT},
        {100, 50, UI_HIT_MOVE},
        {6, 6, UI_HIT_MOVE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hit(handle, c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST_F(UiCtlPlace, PressReturnsTheWindowToItsRecordAtCreationKeepingVisibility) {
    const uint32_t window = MakeWindow({{300, 200}, {180, 120}}, {0, 0});
    const uint32_t handle = MakeHandle();
    PrefWindow created = {};
    // Read before any key is sent, so this is the record as it stood when the handle was made.
    PrefGetWindow(PREF, &created);
    Key(handle, CTL_KEY_LEFT);
    // Visibility is flipped after the handle was made; putting the old record back whole would
    // undo this, which is what the masked comparison and the separate visibility check tell apart.
    InTick([] { PrefSetWindowVisible(PREF, !PrefGetWindowVisible(PREF)); });
    const bool visible = PrefGetWindowVisible(PREF);
    // The button bit makes this a press, which takes back the placement the arrow key stored.
    Hover(handle, UI_HIT_MOVE, 1);
    PrefWindow now = {};
    PrefGetWindow(PREF, &now);
    EXPECT_EQ(now.flags & ~PREF_WINDOW_VISIBLE, created.flags & ~PREF_WINDOW_VISIBLE);
    EXPECT_EQ(now.place[0], created.place[0]);
    EXPECT_EQ(PrefGetWindowVisible(PREF), visible);
    EXPECT_EQ(FrameGetFocus(), handle) << "hovering takes the key focus";
    (void)window;
}

// Layer 0 holds one outline without the focus and 1 + 8 = 9 pieces with it, as the sizing squares
// are drawn for the focused handle.
TEST_F(UiCtlPlace, OutlinesByFocusAndSize) {
    MakeWindow({{300, 200}, {180, 120}}, {0, 0});
    const uint32_t handle = MakeHandle();
    Step();
    EXPECT_EQ(LayerPieces(handle, 0).size(), 1u) << "the window's outline alone";
    FrameSetFocus(handle);
    Step();
    EXPECT_EQ(LayerPieces(handle, 0).size(), 9u) << "the outline and the eight squares";
}

// Showing and hiding take effect within the broadcast and are checked at once; the handle's
// destruction is checked after a step.
TEST_F(UiCtlPlace, BroadcastsShowHideAndEndTheHandle) {
    MakeWindow({{300, 200}, {180, 120}}, {0, 0});
    const uint32_t handle = MakeHandle();
    const uint32_t hide = 0, show = 1;
    FrameBroadcastMsg(UI_PLACE_MSG_SHOW, &hide, nullptr);
    EXPECT_FALSE(FrameIsShown(handle));
    FrameBroadcastMsg(UI_PLACE_MSG_SHOW, &show, nullptr);
    EXPECT_TRUE(FrameIsShown(handle));
    FrameBroadcastMsg(UI_PLACE_MSG_LEAVE, nullptr, nullptr);
    Step();
    EXPECT_FALSE(FrameIsValid(handle));
}

using UiCtlStat = UiControlTest;

// Reads the text in its coded form, so the tests compare text ids and parameters and do not depend
// on any wording.
std::u16string Coded(uint32_t frameId) {
    std::u16string text;
    CtlTextGetCodedText(frameId, &text);
    return text;
}

// The sign is in the choice of text and the parameter is the magnitude: -12 gives text 5 with 12,
// while 0 and 7 give text 4. Child 1 is the value and child 0 the name.
TEST_F(UiCtlStat, NumbersShowTheSignTexts) {
    const uint32_t line = FrameCreate(MakeParent(), 0, 1, UiCtlStatProc, 0, nullptr);
    struct Case {
        int32_t number;
        uint32_t text;
        uint32_t shown;
    };
    for (const Case& c : {Case{-12, 5, 12}, Case{0, 4, 0}, Case{7, 4, 7}}) {
        FrameSendMsg(line, UI_STAT_MSG_SET_NUMBER, &c.number, nullptr);
        EXPECT_EQ(Coded(FrameGetChild(line, 1)),
                  std::u16string(TextEncodeParams(c.text, TEXT_PARAM_NUM1, c.shown, 0u)))
            << c.number;
    }
    FrameSendMsg(line, UI_STAT_MSG_SET_NAME, TextEncode(900), nullptr);
    EXPECT_EQ(Coded(FrameGetChild(line, 0)), std::u16string(TextEncode(900)));
}

// Null is refused for both texts; the patterns match the name of the pointer in the assertion, so
// renaming it breaks this test.
TEST_F(UiCtlStat, TextsMustBeGiven) {
    const uint32_t line = FrameCreate(MakeParent(), 0, 1, UiCtlStatProc, 0, nullptr);
    EXPECT_DEATH(FrameSendMsg(line, UI_STAT_MSG_SET_NAME, nullptr, nullptr), "codedName");
    EXPECT_DEATH(FrameSendMsg(line, UI_STAT_MSG_SET_TEXT, nullptr, nullptr), "codedText");
}

TEST_F(UiCtlStat, ValueRightNameLeft) {
    const uint32_t line = FrameCreate(MakeParent(), 0, 1, UiCtlStatProc, 0, nullptr);
    FrameSetRect(line, {0, 0}, {300, 30});
    Step();
    FramePoint namePos = {}, valuePos = {}, valueSize = {};
    FrameGetRect(FrameGetChild(line, 0), &namePos, nullptr, nullptr, nullptr);
    FrameGetRect(FrameGetChild(line, 1), &valuePos, &valueSize, nullptr, nullptr);
    EXPECT_FLOAT_EQ(namePos.x, 0);
    EXPECT_FLOAT_EQ(valuePos.x + valueSize.x, 300) << "the value keeps the right edge";
    EXPECT_GE(valueSize.x, 23.0f) << "the value is never narrower than 23";
    // The insets leave 2 units free below and above the line and none at its sides.
    EXPECT_EQ(Rect(FrameGetNonClientInsets(line)), "0,2,0,2");
}

TEST_F(UiCtlStat, SectionPlusButtonAndSmallText) {
    const uint32_t parent = MakeParent();
    const uint32_t section = FrameCreate(parent, 0, 1, UiCtlSectionProc, 0, nullptr);
    FrameSetRect(section, {100, 100}, {300, 200});
    const uint32_t plus = FrameCreate(parent, 0, 2, UiCtlPlusBtnProc, 0, nullptr);
    const uint32_t small = FrameCreate(parent, 0, 3, UiCtlSmallTextProc, 0, nullptr);
    Step();
    const std::vector<Piece> art = LayerPieces(section, 0);
    ASSERT_EQ(art.size(), 1u);
    EXPECT_EQ(art[0].what, "art:134732");
    // The last inset is the top one: 20 units stay free for the section's title.
    EXPECT_EQ(Rect(FrameGetNonClientInsets(section)), "0,0,0,20");
    EXPECT_TRUE(FrameTestStyles(plus, 0x20000));
    // The button and the small text build on existing controls, so each must still answer to the
    // class of its base.
    EXPECT_TRUE(FrameHasClass(plus, UiCtlBtnProc));
    EXPECT_TRUE(FrameHasClass(small, CtlTextProc));
}

} // namespace

} // namespace uictlplace_test
