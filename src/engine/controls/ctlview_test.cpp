/*
 * Runs scroll views of 100 by 100 units against pages of known size and checks their bars, page
 * position, notifications, layouts and focus. PageProc answers measuring from a map the tests can
 * change, and LogProc records messages so that they can be counted. Layout and scrolling are
 * deferred, so a test changes something, steps the engine and only then looks at the result.
 * Rectangles read as left, bottom, right, top, with y growing upwards.
 */
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctlview_test {

namespace {

using namespace ctltest;

// Keyed by frame id and shared by the tests in this file. Changing an entry alters what a live
// page measures as, but the view learns of it only when it is laid out again.
std::map<uint32_t, FramePoint>& PageSizes() {
    static std::map<uint32_t, FramePoint> s_sizes;
    return s_sizes;
}

// A page that measures as the size its create parameter points at (kept by the test).
uint32_t PageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The size is copied into the map at creation; later changes have to go through PageSizes, not
    // through the variable the parameter pointed at.
    if (hdr->msgId == FRAME_MSG_CREATE)
        PageSizes()[hdr->frameId] =
            *reinterpret_cast<const FramePoint*>(*static_cast<const uintptr_t*>(arg));
    // Ignores the room offered, so the page measures the same in both passes of the view's layout.
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMeasureMsg*>(arg)->desired = PageSizes()[hdr->frameId];
        return 0;
    }
    return LogProc(hdr, arg, out);
}

// A derived view whose bars get the logging class on top, so the test sees what they receive.
uint32_t LoggedViewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Names CtlViewProc as the base, so that whatever this class leaves to FrameDefProc is handled
    // by the real view.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlViewProc;
        return FrameDefProc(hdr, arg, out);
    }
    // Layout asks this before it makes the bars, so a new bar gets LogProc from the start.
    if (hdr->msgId == CTL_VIEW_MSG_SCROLL_SKIN) {
        *static_cast<FrameProc*>(out) = LogProc;
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

class CtlView : public ControlTest {
protected:
    uint32_t MakeView(uint32_t styles, FramePoint pageSize, FrameProc proc = CtlViewProc) {
        // Kept in the fixture because the page's create parameter is the address of this member.
        m_pageSize = pageSize;
        m_parent = MakeParent();
        CtlViewPageDesc desc = {0, PageProc, reinterpret_cast<uintptr_t>(&m_pageSize)};
        uint32_t view =
            FrameCreate(m_parent, styles, 1, proc, reinterpret_cast<uintptr_t>(&desc), nullptr);
        FrameSetRect(view, {0, 0}, {100, 100});
        // Runs the layout, so the bars a test asks for exist when MakeView returns.
        Step();
        return view;
    }
    uint32_t VBar(uint32_t view) { return FrameGetChild(view, 3); }
    uint32_t HBar(uint32_t view) { return FrameGetChild(view, 2); }
    FramePoint m_pageSize = {0, 0};
    uint32_t m_parent = 0;
};

TEST_F(CtlView, BarsAppearOnlyWhenThePageDoesNotFit) {
    struct Case {
        uint32_t styles;
        FramePoint page;
        bool vbar;
        bool hbar;
    };
    const uint32_t V = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
    const uint32_t H = CTL_VIEW_STYLE_SCROLL_ON_BOTTOM;
    // The window is 100 by 100, so the cases lie on both sides of the 0.1 of slack.
    const Case cases[] = {
        {V, {50, 100.05f}, false, false},                          // as tall within 0.1
        {V, {50, 100.1f}, true, false},                            // 0.1 taller
        {V | CTL_VIEW_STYLE_SCROLL_ALWAYS, {50, 20}, true, false}, // always
        {V | H, {100, 200}, true, false}, // the bar narrows the window, the decision stays
        {V | H, {150, 50}, false, true},
        {0, {300, 300}, false, false}, // no scrolling styles: never
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.styles << " " << c.page.x << "x" << c.page.y);
        uint32_t view = MakeView(c.styles, c.page);
        EXPECT_EQ(VBar(view) != 0, c.vbar);
        EXPECT_EQ(HBar(view) != 0, c.hbar);
        // Takes the view, its page and its bars along, so the next case starts without any of
        // them.
        FrameDestroy(m_parent);
    }
    // Both vertical sides at once are refused by the assertion made at the view's creation.
    EXPECT_DEATH(MakeView(CTL_VIEW_STYLE_SCROLL_ON_LEFT | V, {1, 1}), "SCROLL_ON_LEFT");
}

TEST_F(CtlView, WheelAndBarRequestsScrollThePage) {
    uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {80, 300});
    uint32_t page = CtlViewGetPage(view);
    ASSERT_TRUE(VBar(view));
    // The bottom lies at 100 - 300 = -200 and the top at 100, before anything is scrolled.
    EXPECT_EQ(At(page), "0,-200,80,100") << "the page's top at the window's top";
    Wheel(0, 50, 50);
    // The wheel only starts an animation; twenty steps of 25 let it run to its end before the
    // position is read.
    for (int i = 0; i < 20; ++i)
        Step(25);
    CtlViewScrollData data = {};
    CtlViewGetVScrollData(view, &data);
    EXPECT_EQ(data.pos, 32) << "a wheel delta of 0 scrolls one step forward";
    EXPECT_EQ(data.pageSize, 100u);
    EXPECT_EQ(data.max, 300);
    // Both edges rise by the position: -200 + 32 = -168 and 100 + 32 = 132.
    EXPECT_EQ(At(page), "0,-168,80,132") << "scrolling down moves the page up";
    Wheel(120, 50, 50);
    for (int i = 0; i < 20; ++i)
        Step(25);
    CtlViewGetVScrollData(view, &data);
    EXPECT_EQ(data.pos, 0);
    // The rectangle's y from 0 to 10 becomes the span 290 to 300 counted from the top. Showing its
    // end in a window of 100 needs position 300 - 100 = 200.
    CtlViewEnsureVisible(view, {0, 0, 10, 10}); // the page's bottom
    for (int i = 0; i < 20; ++i)
        Step(25);
    CtlViewGetVScrollData(view, &data);
    EXPECT_EQ(data.pos, 200) << "the span's end at the window's bottom";
}

TEST_F(CtlView, SettingThePositionItHasSendsNothing) {
    uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {80, 300}, LoggedViewProc);
    uint32_t bar = VBar(view);
    ASSERT_TRUE(bar);
    // Inside the reachable positions 0 to 200, so the bar can hold exactly this value and the
    // second call finds it unchanged.
    CtlViewSetVScrollPos(view, 40);
    EXPECT_EQ(Count(bar, CTL_SCROLL_MSG_SET_POS), 1u);
    T().log.clear();
    CtlViewSetVScrollPos(view, 40);
    EXPECT_EQ(Count(bar, CTL_SCROLL_MSG_SET_POS), 0u);
    CtlViewSetHScrollPos(view, 10); // no horizontal bar: nothing happens
}

TEST_F(CtlView, PageSizeChangesAreReportedOncePerLayout) {
    uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {80, 50});
    std::vector<CtlViewSizeChange> changes;
    // The earlier hook is kept and called from the new one, so the parent's usual recording goes
    // on.
    Hook record = T().hooks[m_parent];
    T().hooks[m_parent] = [&, record](const FrameMsgHdr* hdr, const void* arg, void* out) {
        const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
        // Copied at once, because the parameter points at a local of the view's layout.
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE)
            changes.push_back(*reinterpret_cast<const CtlViewSizeChange*>(n->param1));
        return record(hdr, arg, out);
    };
    PageSizes()[CtlViewGetPage(view)] = {80, 250};
    FrameInvalidateLayout(view);
    Step();
    // A second step would bring out a repeated report if the same change were announced again.
    Step();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].oldSize.y, 50);
    // The old page of 50 fitted the window, so there was no vertical bar and its data is all
    // zeros.
    EXPECT_EQ(changes[0].oldV.pageSize, 0u) << "no bar before";
    EXPECT_EQ(changes[0].newSize.y, 250);
    EXPECT_EQ(changes[0].newV.max, 250);
}

// The header takes its room from the page's window when shown and gives it back when hidden;
// a message that leaves it as it was lays the view out no more.
TEST_F(CtlView, TheHeaderLaysTheViewOutOnlyWhenItsStateChanges) {
    const uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {80, 50});
    CtlViewSetHeader(view, 0, SizedProc, 0);
    const uint32_t header = CtlViewGetHeader(view);
    Sizes()[header] = {80, 20};
    // Added after creation, only to count the layouts the view receives.
    FrameAddClass(view, LogProc, 0);
    const uint32_t page = CtlViewGetPage(view);
    Step();
    // Index 0 is filled the first time the header is hidden; from then on each state must put the
    // page back in the same place.
    std::string pageAt[2] = {"", At(page)}; // by the header's state; a new header is shown
    struct Case {
        uint32_t shown;
        bool laidOut;
    };
    // The first case repeats the state a new header has. The later ones switch it both ways, with
    // a repeat after a switch, so both kinds of unchanged message are covered.
    const Case cases[] = {{1, false}, {0, true}, {0, false}, {1, true}, {1, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown);
        T().log.clear();
        CtlViewShowHeader(view, c.shown);
        Step();
        EXPECT_EQ(FrameIsShown(header), c.shown);
        // The log was cleared just before the message, so the count belongs to this case alone.
        EXPECT_EQ(Count(view, FRAME_MSG_LAYOUT), c.laidOut ? 1u : 0u);
        if (pageAt[c.shown].empty())
            pageAt[c.shown] = At(page);
        EXPECT_EQ(At(page), pageAt[c.shown]) << "the page where the header's state puts it";
    }
    EXPECT_NE(pageAt[0], pageAt[1]) << "the header takes room from the page's window";
}

// A view laid out again with nothing moved (its own size, header, bars and page as they were)
// places its page again and nothing under it; a scroll moves, and places, everything below.
TEST_F(CtlView, ALayoutThatMovesNothingPlacesNothingUnderThePage) {
    m_parent = MakeParent();
    CtlViewPageDesc desc = {0, CtlFrameListProc, 0};
    const uint32_t view = FrameCreate(m_parent, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, 1, CtlViewProc,
                                      reinterpret_cast<uintptr_t>(&desc), nullptr);
    FrameSetRect(view, {0, 0}, {100, 100});
    const uint32_t page = CtlViewGetPage(view);
    std::vector<uint32_t> inner; // the items' own children, placed only by their items
    // Five items 30 high make 150 units of content, with three children in each item, 15 frames in
    // all.
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t item = CtlFrameListAddItem(page, 0, i, SizedProc, 0);
        Sizes()[item] = {50, 30};
        for (uint32_t k = 0; k < 3; ++k)
            inner.push_back(MakeAt(item, 0, float(k) * 10, 40, 10, 0, k));
    }
    Step();
    ASSERT_TRUE(VBar(view)) << "150 units of items in a window of 100";
    auto placed = [&] {
        unsigned count = 0;
        // Counts FRAME_MSG_NONCLIENT_INSETS as the sign that a frame was placed.
        for (uint32_t frame : inner)
            count += Count(frame, FRAME_MSG_NONCLIENT_INSETS);
        return count;
    };
    const std::string first = At(inner[0]);
    // The first layout placed everything, and its messages must not be counted.
    T().log.clear();
    FrameInvalidateLayout(view);
    Step();
    EXPECT_EQ(placed(), 0u) << "nothing under the page moved";
    EXPECT_EQ(At(inner[0]), first);
    // Within reach, as 150 units in a window of 100 can scroll by 50.
    CtlViewSetVScrollPos(view, 20);
    Step();
    // Equal to the number of frames, so the scroll costs one placing for each and not several.
    EXPECT_EQ(placed(), inner.size()) << "a scroll moves everything on the page";
    EXPECT_NE(At(inner[0]), first);
}

TEST_F(CtlView, ListsInsideAViewAreTalkedToAsBareLists) {
    m_parent = MakeParent();
    CtlViewPageDesc desc = {0, CtlFrameListProc, 0};
    uint32_t view = FrameCreate(m_parent, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, 1, CtlViewProc,
                                reinterpret_cast<uintptr_t>(&desc), nullptr);
    // The list call is given the view's id; the view does not know the message and sends it to its
    // page. No step is needed, since the page is made together with the view.
    EXPECT_TRUE(CtlFrameListIsEmpty(view));
    uint32_t item = CtlFrameListAddItem(view, 0, 4, LogProc, 0);
    EXPECT_FALSE(CtlFrameListIsEmpty(view));
    // The item tells the list, the list tells its parent, the clip frame, and that repeats it to
    // the view, which sends it out as its own.
    FrameNotify(item, 9, 0, 0);
    EXPECT_EQ(NotesOf(view), std::vector<uint32_t>{CTL_FRAMELIST_NOTIFY_ITEM})
        << "through the clip frame";
}

TEST_F(CtlView, FocusReachesOnlyAPageThatCanHoldIt) {
    uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {80, 300});
    uint32_t page = CtlViewGetPage(view);
    FrameSetFocus(view);
    EXPECT_EQ(FrameGetFocus(), page);
    // Clearing the focus makes the next call a real change, so the view gets its focus message
    // again.
    FrameSetFocus(0);
    FrameEnable(page, 0);
    FrameSetFocus(view);
    EXPECT_EQ(FrameGetFocus(), view) << "a disabled page is left alone";
    FrameSetFocus(0);
    // With the page gone the clip frame has no child to find, so the view keeps the focus.
    FrameDestroy(page);
    FrameSetFocus(view);
    EXPECT_EQ(FrameGetFocus(), view) << "a destroyed page is left alone";
}

} // namespace

} // namespace ctlview_test
