/*
 * Tests the page control through its public calls and simulated clicks, checking tab and page
 * rectangles, skin classes, notifications and the measured size. Small skin procedures are added
 * as classes on the control and answer its metrics message, so each test decides which classes the
 * tabs and pages get. Tab widths pass from the tests to the tab skin through one shared map, which
 * MakeCtl clears. A test builds the control, adds pages, and calls Step before it reads rectangles
 * or clicks.
 */
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctlpage_test {

namespace {

using namespace ctltest;

// Keyed by page code. The skin is a plain procedure that cannot see the fixture, so the widths are
// shared through this static map.
std::map<int32_t, float>& TabWidths() {
    static std::map<int32_t, float> s_widths;
    return s_widths;
}

// A tab skin that measures each tab as the width the test gave its page (with the button's
// insets of 4 on each side).
uint32_t TabSizeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        // The frame is the tab button, so the complement of its code gives the page. A width of 30
        // is answered as 22, and the insets bring it back to 30.
        int32_t page = ~int32_t(FrameGetChildCode(hdr->frameId));
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {TabWidths()[page] - 8, 12};
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

// A skin of the control that names the tab skin and keeps the default metrics.
uint32_t PageSkinProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == CTL_PAGE_MSG_METRICS) {
        *static_cast<CtlPageMetrics*>(out) = {nullptr, TabSizeProc, 0, 1, 0, 20, 0};
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

class CtlPage : public ControlTest {
protected:
    // The skin is added before any page, because CtlPageAddPage reads the tab class from the
    // metrics while it creates the tab. At a height of 100 the first tab row covers y 80 to 100.
    uint32_t MakeCtl(uint32_t styles, float width = 100) {
        TabWidths().clear();
        m_parent = MakeParent();
        uint32_t ctl = FrameCreate(m_parent, styles, 1, CtlPageProc, 0, nullptr);
        FrameAddClass(ctl, PageSkinProc, 0);
        FrameSetRect(ctl, {0, 0}, {width, 100});
        return ctl;
    }
    // The width is stored before the page is made, so it is there whenever the tab is first
    // measured.
    uint32_t AddPage(uint32_t ctl, int32_t code, float tabWidth = 30) {
        TabWidths()[code] = tabWidth;
        return CtlPageAddPage(ctl, 0, 0, code, SizedProc, 0);
    }
    uint32_t Tab(uint32_t ctl, int32_t code) { return FrameGetChild(ctl, uint32_t(~code)); }
    uint32_t m_parent = 0;
};

TEST_F(CtlPage, ASingleTabHidesUntilASecondPageComes) {
    uint32_t ctl = MakeCtl(CTL_PAGE_STYLE_HIDE_SINGLE_TAB);
    uint32_t first = AddPage(ctl, 0);
    Step();
    EXPECT_FALSE(FrameIsShown(Tab(ctl, 0)));
    EXPECT_EQ(At(first), "0,0,100,100") << "the page fills the control";
    EXPECT_EQ(CtlPageGetCurrent(ctl), 0);
    AddPage(ctl, 1);
    Step();
    EXPECT_TRUE(FrameIsShown(Tab(ctl, 0)));
    EXPECT_TRUE(FrameIsShown(Tab(ctl, 1)));
    EXPECT_EQ(At(first), "0,0,100,80") << "below the tab row";
    // The first tab is 30 wide and the gap is 1, so the second starts at 31.
    EXPECT_EQ(At(Tab(ctl, 1)), "31,80,61,100");
}

// A skin that names page and tab classes only while the tabs show, as the game's does.
uint32_t PageClassProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // This and TabClassProc change no behaviour; they exist so that FrameHasClass can look for
    // them.
    return FrameDefProc(hdr, arg, out);
}
uint32_t TabClassProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}
uint32_t ShownTabsSkinProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == CTL_PAGE_MSG_METRICS) {
        // The control sends 1 as the argument while its tabs are hidden and 0 otherwise.
        const bool hidden = reinterpret_cast<uintptr_t>(arg) != 0;
        *static_cast<CtlPageMetrics*>(out) = {
            hidden ? nullptr : PageClassProc, hidden ? nullptr : TabClassProc, 0, 1, 0, 20, 0};
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

// The first page and tab are made with no skin class, so their user data is 0. Adding the second
// page must then add a class to them, not replace one, or the page would lose SizedProc. No Step
// is needed, since the classes are set while the page is added.
TEST_F(CtlPage, APageMadeWhileTheTabsHidKeepsItsProcedureAndGainsTheSkin) {
    m_parent = MakeParent();
    const uint32_t ctl =
        FrameCreate(m_parent, CTL_PAGE_STYLE_HIDE_SINGLE_TAB, 1, CtlPageProc, 0, nullptr);
    FrameAddClass(ctl, ShownTabsSkinProc, 0);
    const uint32_t first = CtlPageAddPage(ctl, 0, 0, 0, SizedProc, 0);
    EXPECT_FALSE(FrameHasClass(first, PageClassProc));
    CtlPageAddPage(ctl, 0, 0, 1, SizedProc, 0);
    EXPECT_TRUE(FrameHasClass(first, SizedProc)) << "its own procedure stays";
    EXPECT_TRUE(FrameHasClass(first, PageClassProc));
    EXPECT_TRUE(FrameHasClass(Tab(ctl, 0), TabClassProc));
}

TEST_F(CtlPage, TabsNarrowToTheNextWidthThenToAnEqualShare) {
    struct Case {
        float width;
        std::vector<float> tabs;
        std::vector<std::string> placed;
    };
    // All cases use a gap of 1. In 120 the first two widths need 123 in all, so the limit drops to
    // 40, where 40 + 40 + 20 and three gaps make 103. In 100 the limit passes 50 and 45 and ends
    // at the equal share, 33.3333, while the tab of 10 keeps its width.
    const Case cases[] = {
        {200, {60, 40, 20}, {"0,80,60,100", "61,80,101,100", "102,80,122,100"}}, // fits
        {120, {60, 40, 20}, {"0,80,40,100", "41,80,81,100", "82,80,102,100"}},   // next-smaller
        {100,
         {50, 45, 10},
         {"0,80,33.3333,100", "34.3333,80,67.6667,100", "68.6667,80,78.6667,100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        uint32_t ctl = MakeCtl(0, c.width);
        for (size_t i = 0; i < c.tabs.size(); ++i)
            AddPage(ctl, int32_t(i), c.tabs[i]);
        Step();
        for (size_t i = 0; i < c.tabs.size(); ++i)
            EXPECT_EQ(At(Tab(ctl, int32_t(i))), c.placed[i]) << i;
        // MakeCtl makes a new parent for each case, so the old one goes first, taking its control
        // with it.
        FrameDestroy(m_parent);
    }
}

TEST_F(CtlPage, TabClicksChangeThePageWithANotification) {
    uint32_t ctl = MakeCtl(0);
    uint32_t p0 = AddPage(ctl, 0);
    uint32_t p1 = AddPage(ctl, 1);
    Step();
    // The point lies in the second tab, which covers x 31 to 61 and y 80 to 100.
    Press(40, 90);
    Release(40, 90);
    EXPECT_EQ(NotesOf(ctl), std::vector<uint32_t>{CTL_PAGE_NOTIFY_CHANGED});
    EXPECT_EQ(CtlPageGetCurrent(ctl), 1);
    EXPECT_TRUE(FrameIsShown(p1));
    EXPECT_FALSE(FrameIsShown(p0));
    EXPECT_TRUE(CtlBtnIsChecked(Tab(ctl, 1)));
    Press(40, 90);
    Release(40, 90);
    EXPECT_TRUE(NotesOf(ctl).empty()) << "the current tab raises nothing";
    CtlPageEnablePage(ctl, 1, 0);
    EXPECT_EQ(CtlPageGetCurrent(ctl), 1) << "a disabled tab keeps its page current";
    EXPECT_FALSE(CtlPageIsPageEnabled(ctl, 1));
    CtlPageSetCurrent(ctl, 0);
    EXPECT_TRUE(NotesOf(ctl).empty());
    // The control wraps a page's own notification in a CtlPageNotice and raises it under its own
    // id.
    FrameNotify(p0, 12, 5, 0);
    EXPECT_EQ(NotesOf(ctl), std::vector<uint32_t>{CTL_PAGE_NOTIFY_PAGE});
    EXPECT_EQ(CtlPageGetPageCode(ctl, ~1), 1);
    // -2 is the button code of page 1, and the control asserts that it is given a page code.
    EXPECT_DEATH(CtlPageGetPageFrame(ctl, -2), "!IsBtnCode");
}

TEST_F(CtlPage, WrappedTabsAddTheirRowsToTheMeasure) {
    uint32_t ctl = MakeCtl(CTL_PAGE_STYLE_WRAP_TABS);
    uint32_t page = AddPage(ctl, 0, 60);
    Sizes()[page] = {50, 50};
    AddPage(ctl, 1, 60);
    // The layout must run before the measure, which counts rows from the rectangles of tabs
    // already placed.
    Step();
    EXPECT_EQ(At(Tab(ctl, 1)), "0,60,60,80") << "the second tab starts a second row";
    // 50 for the page, 20 for the extra row and 20 for the first row.
    EXPECT_EQ(FrameMeasure(ctl, {0, 0}).y, 90) << "the page, the extra row and the tab row";
}

} // namespace

} // namespace ctlpage_test
