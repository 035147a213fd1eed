/*
 * Checks the base procedures of controls and dialogs, then the instance template, through real
 * frames driven by simulated keys and presses. The first group builds small frame trees, moves the
 * focus or the enabled state, and reads back which frame ended up with it. The second group
 * creates windows through CtlInstanceProc and follows an instance from creation over measuring and
 * layout to destruction. Its last test puts a counting procedure under a window to see which
 * messages travel down the chain.
 */
#include <vector>

#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctldef_test {

namespace {

using namespace ctltest;
using CtlFocus = ControlTest;

// Controls are 10 by 10 at the lower edge of their parent, so tests that place them 20 apart leave
// gaps. Passing 0 as styles makes a control that Tab passes over.
uint32_t MakeCtl(uint32_t parent, float x, uint32_t styles = CTL_STYLE_TABSTOP) {
    uint32_t id = FrameCreate(parent, styles, 0, CtlDefProc, 0, nullptr);
    FrameSetRect(id, {x, 0}, {10, 10});
    return id;
}

TEST_F(CtlFocus, TabWalksTheDialogsStopsAndWraps) {
    uint32_t dlg = FrameCreate(0, 0, 0, CtlDefDlgProc, 0, nullptr);
    FrameSetRect(dlg, {0, 0}, {500, 100});
    uint32_t a = MakeCtl(dlg, 0);
    uint32_t disabled = MakeCtl(dlg, 20);
    FrameEnable(disabled, 0);
    uint32_t box = MakeAt(dlg, 40, 0, 60, 20); // a container that is not a control
    uint32_t inner = MakeCtl(box, 0);
    uint32_t hidden = MakeCtl(dlg, 120);
    FrameShow(hidden, 0);
    uint32_t noStop = MakeCtl(dlg, 140, 0);
    uint32_t e = MakeCtl(dlg, 160);
    (void)noStop;
    struct Case {
        uint32_t from;
        uint32_t mods;
        uint32_t to;
    };
    const Case cases[] = {
        {a, 0, inner},                        // disabled skipped, container's child offered
        {inner, 0, e},                        // hidden and non-tab-stop controls skipped
        {e, 0, a},                            // wraps inside the dialog
        {a, CTL_MOD_SHIFT, e},                // backward wraps to the last
        {e, CTL_MOD_SHIFT, inner},            //
        {a, CTL_MOD_CTRL, a},                 // other modifier sets move nothing
        {a, CTL_MOD_ALT, a},                  //
        {a, CTL_MOD_SHIFT | CTL_MOD_CTRL, a}, //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " mods " << c.mods);
        // The focus is set anew for each case, so one case's result does not lead into the next.
        FrameSetFocus(c.from);
        Key(CTL_KEY_TAB, c.mods);
        EXPECT_EQ(FrameGetFocus(), c.to);
    }
}

TEST_F(CtlFocus, TabOutsideADialogAndALoneStopMoveNothing) {
    uint32_t holder = MakeAt(0, 0, 0, 200, 50);
    uint32_t a = MakeCtl(holder, 0);
    MakeCtl(holder, 20);
    FrameSetFocus(a);
    Key(CTL_KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), a) << "no dialog above: Tab does nothing";

    uint32_t dlg = FrameCreate(0, 0, 0, CtlDefDlgProc, 0, nullptr);
    uint32_t only = MakeCtl(dlg, 0);
    // The second control has no tab stop style, so the callback refuses it; the walk then wraps to
    // its start and ends without setting the focus.
    MakeCtl(dlg, 20, 0);
    FrameSetFocus(only);
    Key(CTL_KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), only) << "the walk comes back to the start";
}

TEST_F(CtlFocus, DialogFocusAndPresses) {
    uint32_t empty = FrameCreate(0, 0, 0, CtlDefDlgProc, 0, nullptr);
    FrameSetRect(empty, {600, 0}, {100, 100});
    // The dialog does have a child, but one without the tab stop style, so the walk runs its full
    // round before the focus is cleared.
    MakeCtl(empty, 0, 0);
    FrameSetFocus(empty);
    EXPECT_EQ(FrameGetFocus(), 0u) << "a dialog without tab stops clears the focus";

    uint32_t dlg = FrameCreate(0, 0, 0, CtlDefDlgProc, 0, nullptr);
    FrameSetRect(dlg, {0, 0}, {500, 100});
    uint32_t a = MakeCtl(dlg, 0);
    uint32_t b = MakeCtl(dlg, 20);
    Step();
    FrameSetFocus(dlg);
    EXPECT_EQ(FrameGetFocus(), a) << "the dialog hands the focus to its first tab stop";

    FrameSetFocus(b);
    // The point (300, 50) lies in the 500 by 100 dialog but clear of both controls, which end at x
    // 30 and y 10, so the dialog itself gets the press.
    Press(300, 50);
    Release(300, 50);
    EXPECT_EQ(FrameGetFocus(), b) << "a press in the dialog keeps a focus already inside";
    Press(25, 5, 1);
    Release(25, 5, 1);
    EXPECT_EQ(FrameGetFocus(), b) << "a right press does not focus";
    Press(5, 5);
    Release(5, 5);
    EXPECT_EQ(FrameGetFocus(), a) << "a left press focuses a tab stop";
    // With no focus at all, the same press on empty dialog space now has to start the walk, which
    // offers the first child first.
    FrameSetFocus(0);
    Press(300, 50);
    Release(300, 50);
    EXPECT_EQ(FrameGetFocus(), a) << "a press into the dialog brings the focus inside";
}

TEST_F(CtlFocus, DisablingADialogSparesPopups) {
    uint32_t dlg = FrameCreate(0, 0, 0, CtlDefDlgProc, 0, nullptr);
    uint32_t box = Make(dlg);
    uint32_t deep = MakeCtl(box, 0);
    uint32_t popup = Make(dlg, FRAME_STYLE_POPUP);
    uint32_t belowPopup = MakeCtl(popup, 0);
    // The dialog passes its new state on from its enabled message. The box is a plain frame, yet
    // the recursion still reaches the control inside it, while the popup branch is left out.
    FrameEnable(dlg, 0);
    EXPECT_FALSE(FrameIsEnabled(box));
    EXPECT_FALSE(FrameIsEnabled(deep));
    EXPECT_TRUE(FrameIsEnabled(popup));
    EXPECT_TRUE(FrameIsEnabled(belowPopup));
    FrameEnable(dlg, 1);
    EXPECT_TRUE(FrameIsEnabled(deep));
}

TEST_F(CtlFocus, ControlFaceIsNotDrawnByTheRootClass) {
    uint32_t ctl = MakeCtl(0, 0);
    FrameRectF rect = {0, 0, 10, 10};
    T().draws.clear();
    // CtlDefProc answers element 0 with 0 before the message can reach the root class, so the
    // display list stays empty.
    EXPECT_EQ(FrameDrawElement(ctl, 0, 0, &rect, 0, nullptr), 0u);
    EXPECT_TRUE(T().draws.empty());
}

// A window built on the instance template: two children laid out by its layout.
struct Window : CtlInstance {
    // Counts living instances through constructor and destructor, which lets the test see that
    // destroying the frame also frees the object.
    static inline int s_live = 0;
    uint32_t m_left = 0;
    Window() { ++s_live; }
    ~Window() override { --s_live; }
    void OnCreate(uintptr_t) {
        m_left = MakeChild(1, 40, 20);
        MakeChild(2, 50, 30);
    }
    // The size is stored under the new frame's id in the shared table, so that SizedProc can
    // answer for it when the layout measures the child.
    uint32_t MakeChild(uint32_t code, float w, float h) {
        uint32_t id = FrameCreate(m_frameId, 0, code, SizedProc, 0, nullptr);
        Sizes()[id] = {w, h};
        return id;
    }
    void BuildLayout(Ui::CLayout* layout) override {
        layout->BeginRow(0, 0, true);
        layout->AddFrame(1, 0, 0, true);
        layout->AddFrame(2, 0, 0, true);
        layout->End();
    }
};

using CtlInstanceTemplate = ControlTest;

TEST_F(CtlInstanceTemplate, LaysOutMeasuresAndFreesItsInstance) {
    uint32_t win = FrameCreate(0, 0, 0, CtlInstanceProc<Window>, 0, nullptr);
    EXPECT_EQ(Window::s_live, 1);
    // In a row the widths add up and the greatest height counts: 40 + 50 = 90 wide, and 30 high
    // from 20 and 30.
    FramePoint size = FrameMeasure(win, {0, 0});
    EXPECT_EQ(size.x, 90);
    EXPECT_EQ(size.y, 30);
    FrameSetRect(win, {100, 100}, {200, 100});
    Step();
    // The window spans 100 to 300 across and 100 to 200 upward. The row hangs from the top edge at
    // 200: the first child takes 180 to 200 and the second, 30 high, 170 to 200, starting at x 140
    // where the first ends.
    EXPECT_EQ(At(FrameGetChild(win, 1)), "100,180,140,200");
    EXPECT_EQ(At(FrameGetChild(win, 2)), "140,170,190,200");
    FrameDestroy(win);
    EXPECT_EQ(Window::s_live, 0);
}

// A window whose handler may destroy its own frame and still leave the message to the chain.
constexpr uint32_t MSG_PASS = FRAME_MSG_EX + 5;
constexpr uint32_t MSG_DESTROY_SELF = FRAME_MSG_EX + 6;

// The list is shared by the whole process, so a test has to clear it before it sends its messages.
std::vector<uint32_t>& BaseSaw() {
    static std::vector<uint32_t> s_saw;
    return s_saw;
}

// Answers the two test messages with 7, a value that shows the sender that the result came from
// the bottom of the chain.
uint32_t CountingBase(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == MSG_PASS || hdr->msgId == MSG_DESTROY_SELF) {
        BaseSaw().push_back(hdr->msgId);
        return 7;
    }
    return FrameDefProc(hdr, arg, out);
}

struct SelfDestroying : CtlInstance {
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = CountingBase; }
    // Returns false for both messages, meaning not answered, so only the state of the frame can
    // decide whether the chain goes on.
    bool OnMessage(const FrameMsgHdr* hdr, const void*, void*, uint32_t*) {
        if (hdr->msgId == MSG_DESTROY_SELF)
            FrameDestroy(m_frameId);
        return false;
    }
};

TEST_F(CtlInstanceTemplate, AMessageGoesDownTheChainUnlessItsHandlerDestroyedTheFrame) {
    BaseSaw().clear();
    const uint32_t win = FrameCreate(0, 0, 0, CtlInstanceProc<SelfDestroying>, 0, nullptr);
    EXPECT_EQ(FrameSendMsg(win, MSG_PASS, nullptr, nullptr), 7u);
    // The handler destroyed the frame, so the result is 0 instead of 7 and the counting procedure
    // has recorded nothing beyond the first message.
    EXPECT_EQ(FrameSendMsg(win, MSG_DESTROY_SELF, nullptr, nullptr), 0u);
    EXPECT_FALSE(FrameIsValid(win));
    EXPECT_EQ(BaseSaw(), std::vector<uint32_t>{MSG_PASS});
}

} // namespace

} // namespace ctldef_test
