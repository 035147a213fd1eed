// The page control. Pages and their tab buttons are its children (page c, button ~c); the
// first page added is current. Tab widths are fitted into the row by narrowing the widest
// tabs first, then giving every tab an equal share.
#include <cmath>
#include <limits>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"

namespace {

// Marks that no page is current yet. It equals the button code of page 0 (~0 is -1), so it must be
// ruled out before any child lookup, or that tab could be taken for a page.
constexpr int32_t NO_PAGE = -1;

// The state of one control, held in its slot from FRAME_MSG_CREATE to FRAME_MSG_DESTROY. Pages and
// tabs are looked up among the frame's children each time, so there is no list to keep in step.
struct PageCtl {
    uint32_t frameId = 0;
    int32_t current = NO_PAGE;
};

// Page codes are zero or more, so the sign alone tells a tab from a page: page 1 has tab ~1, which
// is -2, and ~ turns -2 back into 1.
bool IsBtnCode(int32_t code) {
    return code < 0;
}

// Gathers either the tabs or the pages. Layout places the tabs from left to right in the order of
// this walk. Frames that are not shown are included, so a caller that wants shown tabs must test
// for that itself.
std::vector<uint32_t> Children(uint32_t ctl, bool buttons) {
    std::vector<uint32_t> out;
    for (uint32_t child = FrameGetRelation(ctl, 1, 0); child;
         child = FrameGetRelation(ctl, 5, child)) {
        if (IsBtnCode(int32_t(FrameGetChildCode(child))) == buttons)
            out.push_back(child);
    }
    return out;
}

// Counts the tab buttons whether shown or not, so the answer does not depend on what AddPage has
// already shown or hidden.
bool TabsHidden(uint32_t ctl) {
    return FrameTestStyles(ctl, CTL_PAGE_STYLE_HIDE_SINGLE_TAB) && Children(ctl, true).size() < 2;
}

// Asks by a message to the control itself, so a skin class added to the control can answer instead
// of CtlPageProc's defaults. The argument is 1 while the tabs are hidden, which lets a skin name
// other classes for that state.
CtlPageMetrics PageMetrics(uint32_t ctl) {
    CtlPageMetrics metrics = {};
    FrameSendMsg(ctl, CTL_PAGE_MSG_METRICS, CtlValueArg(TabsHidden(ctl) ? 1 : 0), &metrics);
    return metrics;
}

// Takes a page code only: the complement of a button code is a page code, so the lookup would
// return a page as if it were a tab. Callers treat 0 as no tab.
uint32_t Button(uint32_t ctl, int32_t pageCode) {
    ASSERTMSG(!IsBtnCode(pageCode), "!IsBtnCode(pageCode)");
    return FrameGetChild(ctl, uint32_t(~pageCode));
}

void Redo(uint32_t ctl) {
    FrameInvalidate(ctl);
    FrameInvalidateLayout(ctl);
}

// The class index goes into the frame's user data, where SetSkinClass later finds it to replace
// that class. With a null procedure the user data stays as it was.
void AddClass(uint32_t frameId, FrameProc proc) {
    if (proc)
        FrameSetUserData(frameId, FrameAddClass(frameId, proc, 0));
}

// A page or tab made while the tabs were hidden has no skin class yet (user data 0, which is
// never a skin's index: slot 0 is the frame's own procedure): it gets one added.
void SetSkinClass(uint32_t frameId, FrameProc proc) {
    if (const uint32_t index = FrameGetUserData(frameId))
        FrameSetClass(frameId, index, proc, 0);
    else
        AddClass(frameId, proc);
}

// Only a tab click passes notify as true; the first page added and CTL_PAGE_MSG_SET_CURRENT change
// the page silently. A code with no page or tab skips the steps for the missing frame but is still
// stored as current.
void SetCurrent(PageCtl& p, int32_t code, bool notify) {
    if (code == p.current)
        return;
    uint32_t ctl = p.frameId;
    if (p.current != NO_PAGE) {
        if (uint32_t old = FrameGetChild(ctl, uint32_t(p.current)))
            FrameShow(old, 0);
        if (uint32_t oldBtn = Button(ctl, p.current)) {
            CtlBtnSetChecked(oldBtn, 0);
            FrameSetDepth(oldBtn, -1);
        }
    }
    uint32_t page = FrameGetChild(ctl, uint32_t(code));
    if (page)
        FrameShow(page, 1);
    if (uint32_t btn = Button(ctl, code)) {
        CtlBtnSetChecked(btn, 1);
        FrameSetDepth(btn, 1);
    }
    Redo(ctl);
    // With these styles Measure sizes the control from its current page, so a switch can change
    // the wanted size. Without them the largest page decides, whichever is current.
    if (FrameTestStyles(ctl, CTL_PAGE_STYLE_FIT_PAGE_HEIGHT | CTL_PAGE_STYLE_FIT_PAGE_WIDTH))
        FrameNotifySizeChanged(ctl);
    // Stored before the activation and the notification, so a handler that asks for the current
    // page during either gets the new one.
    p.current = code;
    if (page)
        FrameActivate(page);
    // The control may be gone after the calls above. From the activation on, only locals are used
    // and p is not read.
    if (notify && FrameIsValid(ctl))
        FrameNotify(ctl, CTL_PAGE_NOTIFY_CHANGED, uintptr_t(uint32_t(code)), 0);
}

// The page starts hidden and its tab at depth -1, the state SetCurrent leaves a page in when it
// stops being current. SetCurrent then brings out the first page.
uint32_t AddPage(PageCtl& p, const CtlPageDesc* desc) {
    ASSERTMSG(!IsBtnCode(desc->pageCode), "!IsBtnCode(item.code)");
    uint32_t ctl = p.frameId;
    uint32_t page = FrameCreate(ctl, desc->pageStyles | 0x200, uint32_t(desc->pageCode),
                                desc->pageProc, desc->pageParam, nullptr);
    FrameShow(page, 0);
    uint32_t btn =
        FrameCreate(ctl, 0x10100, uint32_t(~desc->pageCode), CtlBtnProc, desc->tabParam, nullptr);
    FrameSetDepth(btn, -1);
    // Asked once the new tab exists, so that it counts: for the second page of a control that
    // hides a single tab, these are already the metrics for shown tabs.
    CtlPageMetrics m = PageMetrics(ctl);
    AddClass(btn, m.tabClass);
    AddClass(page, m.pageClass);
    bool single = FrameTestStyles(ctl, CTL_PAGE_STYLE_HIDE_SINGLE_TAB) != 0;
    // One page here means the one just made, so it becomes current.
    if (Children(ctl, false).size() == 1) {
        SetCurrent(p, desc->pageCode, false);
        if (single)
            FrameShow(btn, 0);
    } else if (single) {
        // The second page brings out the first tab, which was hidden until now. Older frames take
        // the skin classes for shown tabs; the new tab and page are skipped because AddClass has
        // just given them theirs.
        for (uint32_t other : Children(ctl, true)) {
            if (m.tabClass && other != btn)
                SetSkinClass(other, m.tabClass);
            FrameShow(other, 1);
        }
        for (uint32_t other : Children(ctl, false)) {
            if (m.pageClass && other != page)
                SetSkinClass(other, m.pageClass);
        }
    }
    Redo(ctl);
    return page;
}

// The widest width every shown tab may take so that the row fits.
float FitLimit(const std::vector<float>& widths, float avail, float gap) {
    float limit = std::numeric_limits<float>::infinity();
    if (widths.empty())
        return limit;
    // Each pass adds up the widths capped at the limit, with one gap per tab. If they are too
    // wide, the limit drops to the next smaller width, so the widest tabs are cut first and
    // narrower ones keep their own width.
    for (;;) {
        float sum = 0;
        for (float w : widths)
            sum += std::fmin(w, limit) + gap;
        if (sum <= avail)
            return limit;
        float below = 0;
        for (float w : widths) {
            if (w < limit && w > below)
                below = w;
        }
        float share = avail / float(widths.size());
        // Widths 50, 45 and 10 in 100 with gap 1 need 108, then 103 at limit 45. The next width,
        // 10, is below the share of 33.33, so the share is the limit: two tabs get 33.33 and the
        // last keeps 10.
        if (below < share)
            return share;
        limit = below;
    }
}

// Places the shown tabs in rows at the high end of y and gives all pages, current or not, the same
// rectangle in what remains. With the tabs hidden, the pages get the whole client area.
void Layout(const PageCtl& p, const FrameLayoutMsg* msg) {
    uint32_t ctl = p.frameId;
    float w = msg->clientWidth;
    float h = msg->clientHeight;
    std::vector<uint32_t> pages = Children(ctl, false);
    if (TabsHidden(ctl)) {
        for (uint32_t page : pages)
            FrameSetRect(page, {0, 0}, {w, h});
        return;
    }
    CtlPageMetrics m = PageMetrics(ctl);
    bool wrap = FrameTestStyles(ctl, CTL_PAGE_STYLE_WRAP_TABS) != 0;
    std::vector<uint32_t> tabs;
    std::vector<float> widths;
    for (uint32_t btn : Children(ctl, true)) {
        if (!FrameIsShown(btn))
            continue;
        tabs.push_back(btn);
        widths.push_back(FrameMeasure(btn, {0, 0}).x);
    }
    float limit = wrap ? std::numeric_limits<float>::infinity()
                       : FitLimit(widths, std::fmax(w - m.tabLeftInset, 0.0f), m.tabGap);
    float x = m.tabLeftInset;
    float rowBottom = h - m.tabRowHeight;
    for (size_t i = 0; i < tabs.size(); ++i) {
        // The minimum is applied last, so it wins over the fitted limit.
        float width = std::fmax(std::fmin(widths[i], limit), m.minTabWidth);
        // The test on x keeps a tab that is wider than the control at the start of its row, rather
        // than leaving an empty row before it. In a width of 100 with gap 1, a second tab of 60
        // would end at 121, so it starts a new row.
        if (wrap && x + width > w && x > m.tabLeftInset) {
            rowBottom -= m.tabRowHeight;
            x = m.tabLeftInset;
        }
        FrameSetRect(tabs[i], {x, rowBottom}, {width, m.tabRowHeight});
        x += width + m.tabGap;
    }
    float pageHeight = std::fmax(rowBottom - m.pageGap, 0.0f);
    for (uint32_t page : pages)
        FrameSetRect(page, {0, 0}, {w, pageHeight});
    // Measure counts the rows from the rectangles just set, so the wanted height may have changed.
    if (wrap)
        FrameNotifySizeChanged(ctl);
}

// Takes the largest width and height over all pages, so switching pages does not resize the
// control unless a fit style picks the current page's size. Tabs add height but no width.
FramePoint Measure(const PageCtl& p, const FrameMeasureMsg* msg) {
    uint32_t ctl = p.frameId;
    FramePoint size = {0, 0};
    FramePoint current = {0, 0};
    for (uint32_t page : Children(ctl, false)) {
        FramePoint one = FrameMeasure(page, {msg->availWidth, msg->availHeight});
        size.x = std::fmax(size.x, one.x);
        size.y = std::fmax(size.y, one.y);
        if (int32_t(FrameGetChildCode(page)) == p.current)
            current = one;
    }
    if (FrameTestStyles(ctl, CTL_PAGE_STYLE_FIT_PAGE_HEIGHT))
        size.y = current.y;
    if (FrameTestStyles(ctl, CTL_PAGE_STYLE_FIT_PAGE_WIDTH))
        size.x = current.x;
    if (TabsHidden(ctl))
        return size;
    CtlPageMetrics m = PageMetrics(ctl);
    if (FrameTestStyles(ctl, CTL_PAGE_STYLE_WRAP_TABS)) {
        bool seen = false;
        // The extra rows come from where the last layout put the tabs: rows at y 80 and 60 with
        // tabs 20 high give (80 - 60) / 20 = 1. The first row is added below for both kinds of
        // control.
        int32_t highest = 0, lowest = 0, tallest = 0;
        for (uint32_t btn : Children(ctl, true)) {
            if (!FrameIsShown(btn))
                continue;
            FramePoint pos = {0, 0}, dims = {0, 0};
            FrameGetRect(btn, &pos, &dims, nullptr, nullptr);
            int32_t y = int32_t(pos.y);
            int32_t tall = int32_t(dims.y);
            highest = seen ? std::max(highest, y) : y;
            lowest = seen ? std::min(lowest, y) : y;
            tallest = seen ? std::max(tallest, tall) : tall;
            seen = true;
        }
        // Tabs not placed yet have no height: no rows are counted from them.
        if (seen && tallest > 0)
            size.y += float((highest - lowest) / tallest) * m.tabRowHeight;
    }
    size.y += m.tabRowHeight;
    return size;
}

void Handle(PageCtl& p, const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t ctl = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* msg = static_cast<const FrameNotifyMsg*>(arg);
        int32_t code = int32_t(msg->childCode);
        // Lower ids get no treatment here and just go on to FrameDefProc.
        if (msg->notifyId < FRAME_NOTIFY_EX)
            break;
        if (!IsBtnCode(code)) {
            // The notice lives on this stack frame, so a receiver must copy what it wants to keep.
            CtlPageNotice notice = {code, msg->notifyId, msg->param1};
            FrameNotify(ctl, CTL_PAGE_NOTIFY_PAGE, reinterpret_cast<uintptr_t>(&notice), 0);
        } else if (msg->notifyId == CTL_BTN_NOTIFY_CLICK) {
            SetCurrent(p, ~code, true);
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        Layout(p, static_cast<const FrameLayoutMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired =
            Measure(p, static_cast<const FrameMeasureMsg*>(arg));
        break;
    case CTL_PAGE_MSG_ADD: {
        uint32_t page = AddPage(p, static_cast<const CtlPageDesc*>(arg));
        if (out)
            *static_cast<uint32_t*>(out) = page;
        break;
    }
    // Only the tab is enabled or disabled; the current page stays current even if its tab is
    // disabled.
    case CTL_PAGE_MSG_DISABLE:
    case CTL_PAGE_MSG_ENABLE:
        if (uint32_t btn = Button(ctl, int32_t(CtlArg(arg))))
            FrameEnable(btn, hdr->msgId == CTL_PAGE_MSG_ENABLE);
        break;
    case CTL_PAGE_MSG_GET_CURRENT:
        *CtlOut<int32_t>(out, "code") = p.current;
        break;
    case CTL_PAGE_MSG_GET_PAGE_FRAME: {
        int32_t code = int32_t(CtlArg(arg));
        ASSERTMSG(!IsBtnCode(code), "!IsBtnCode(code)");
        *CtlOut<uint32_t>(out, "itemFrame") = FrameGetChild(ctl, uint32_t(code));
        break;
    }
    // Worked out from the code alone, without checking that such a tab exists.
    case CTL_PAGE_MSG_GET_PAGE_CODE: {
        int32_t code = int32_t(CtlArg(arg));
        ASSERTMSG(IsBtnCode(code), "IsBtnCode(btnCode)");
        *CtlOut<int32_t>(out, "pageCode") = ~code;
        break;
    }
    case CTL_PAGE_MSG_IS_ENABLED: {
        uint32_t* enabled = CtlOut<uint32_t>(out, "isEnabled");
        uint32_t btn = Button(ctl, int32_t(CtlArg(arg)));
        ASSERTMSG(btn, "btnFrame");
        *enabled = FrameIsEnabled(btn);
        break;
    }
    case CTL_PAGE_MSG_SET_CURRENT: {
        int32_t code = int32_t(CtlArg(arg));
        ASSERTMSG(!IsBtnCode(code), "!IsBtnCode(pageCode)");
        SetCurrent(p, code, false);
        break;
    }
    }
}

} // namespace

uint32_t CtlPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr->param, "!obj");
        // The helpers get only the PageCtl, so the frame id is kept in it.
        CtlSlotCreate<PageCtl>(hdr)->frameId = hdr->frameId;
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<PageCtl>(hdr);
        return 0;
    case CTL_PAGE_MSG_METRICS:
        // The defaults name no skin classes and set a tab gap of 1 and a row height of 20. A skin
        // class that answers this message itself replaces them all.
        ASSERTMSG(out, "metrics");
        *static_cast<CtlPageMetrics*>(out) = {nullptr, nullptr, 0, 1, 0, 20, 0};
        return 0;
    default:
        // Messages passed to Handle also go on to FrameDefProc afterwards.
        if (PageCtl* p = CtlSlotGet<PageCtl>(hdr))
            Handle(*p, hdr, arg, out);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t CtlPageAddPage(uint32_t frameId, uintptr_t tabParam, uint32_t pageStyles, int32_t pageCode,
                        FrameProc pageProc, uintptr_t pageParam) {
    ASSERTMSG(frameId, "frameId");
    CtlPageDesc desc = {tabParam, pageStyles, pageCode, pageProc, pageParam};
    uint32_t page = 0;
    FrameSendMsg(frameId, CTL_PAGE_MSG_ADD, &desc, &page);
    return page;
}

uint32_t CtlPageGetPageFrame(uint32_t frameId, int32_t pageCode) {
    ASSERTMSG(frameId, "frameId");
    uint32_t page = 0;
    FrameSendMsg(frameId, CTL_PAGE_MSG_GET_PAGE_FRAME, CtlValueArg(uint32_t(pageCode)), &page);
    return page;
}

int32_t CtlPageGetPageCode(uint32_t frameId, int32_t btnCode) {
    ASSERTMSG(frameId, "frameId");
    int32_t code = 0;
    FrameSendMsg(frameId, CTL_PAGE_MSG_GET_PAGE_CODE, CtlValueArg(uint32_t(btnCode)), &code);
    return code;
}

// The page must exist: Handle asserts that its tab is found.
uint32_t CtlPageIsPageEnabled(uint32_t frameId, int32_t pageCode) {
    ASSERTMSG(frameId, "frameId");
    uint32_t enabled = 0;
    FrameSendMsg(frameId, CTL_PAGE_MSG_IS_ENABLED, CtlValueArg(uint32_t(pageCode)), &enabled);
    return enabled;
}

// Gives -1 while the control has no current page.
int32_t CtlPageGetCurrent(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    int32_t code = NO_PAGE;
    FrameSendMsg(frameId, CTL_PAGE_MSG_GET_CURRENT, nullptr, &code);
    return code;
}

// Raises no CTL_PAGE_NOTIFY_CHANGED, unlike a click on the tab.
void CtlPageSetCurrent(uint32_t frameId, int32_t pageCode) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_PAGE_MSG_SET_CURRENT, CtlValueArg(uint32_t(pageCode)), nullptr);
}

void CtlPageEnablePage(uint32_t frameId, int32_t pageCode, uint32_t enabled) {
    ASSERTMSG(frameId, "frameId");
    uint32_t msg = enabled ? CTL_PAGE_MSG_ENABLE : CTL_PAGE_MSG_DISABLE;
    FrameSendMsg(frameId, msg, CtlValueArg(uint32_t(pageCode)), nullptr);
}
