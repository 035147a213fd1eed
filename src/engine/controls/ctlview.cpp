// The scroll view. Children by code: 0 the clip frame holding the page, 1 the header, 2 and
// 3 the horizontal and vertical bars, made and destroyed by each layout. The view answers
// its bars' requests with animated scrolls and moves the page through the clip frame's
// offset. A focus given to the view reaches the page only while the page can hold it.
#include <cmath>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"

namespace {

constexpr uint32_t CODE_CLIP = 0;
// The same number as the clip frame's code does not clash: the page is a child of the clip frame,
// not of the view, so each code is looked up under its own parent.
constexpr uint32_t CODE_PAGE = 0;
constexpr uint32_t CODE_HEADER = 1;
constexpr uint32_t CODE_HBAR = 2;
constexpr uint32_t CODE_VBAR = 3;
// Ids from FRAME_MSG_EX up to but not including this one go to the page when the view has no case
// of its own for them; see the end of Handle.
constexpr uint32_t OWN_FIRST = 0x7FFFFFF3;
// How far the page may exceed the window before a bar is wanted. The vertical test is >= and the
// horizontal one >, so with a window of 100 a page exactly at the limit gets a vertical bar but no
// horizontal one.
constexpr float FIT_SLACK = 0.1f;
constexpr float BAR_GAP = 4;

// State of one view, kept in the frame's slot from FRAME_MSG_CREATE to FRAME_MSG_DESTROY. Scroll
// positions are not here: they live in the bars, so a destroyed bar takes its position with it.
struct View {
    // The distance of one wheel or step request, and the overlap kept when a whole page is
    // scrolled.
    int32_t step = 32;
    uint32_t frameId = 0;
    // At 0 the bars are hidden but still made, placed and read for the offset, so scrolling by
    // message goes on working without them on screen.
    uint32_t barsShown = 1;
    FramePoint pageSize = {0, 0}; // what the last layout gave the page (placement is deferred)
};

uint32_t Clip(uint32_t view) {
    return FrameGetChild(view, CODE_CLIP);
}

// Goes through the clip frame and gives 0 when either frame is gone. Callers look the page up
// afresh because it can be replaced or destroyed at any time.
uint32_t Page(uint32_t view) {
    uint32_t clip = Clip(view);
    return clip ? FrameGetChild(clip, CODE_PAGE) : 0;
}

// A missing bar reads as all zeros, which is how the size notification tells its receiver that
// there was no bar before or after.
CtlViewScrollData ScrollData(uint32_t bar) {
    CtlViewScrollData data = {0, 0, 0, 0};
    if (!bar)
        return data;
    CtlScrollRange range = CtlScrollGetRange(bar);
    data.pageSize = CtlScrollGetPageSize(bar);
    data.min = range.min;
    data.max = range.max;
    data.pos = CtlScrollGetPos(bar);
    return data;
}

// Turns the bars' positions into the clip frame's offset; an axis without a bar gets 0. The signs
// differ because y grows upwards here: a page 300 high in a window of 100 stands at y -200, and
// position 32 lifts it to -168, while a horizontal position moves the page left.
void UpdateOffset(uint32_t view) {
    uint32_t clip = Clip(view);
    if (!clip)
        return;
    uint32_t hbar = FrameGetChild(view, CODE_HBAR);
    uint32_t vbar = FrameGetChild(view, CODE_VBAR);
    float x = hbar ? -float(CtlScrollGetPos(hbar)) : 0;
    float y = vbar ? float(CtlScrollGetPos(vbar)) : 0;
    FrameSetOffset(clip, {x, y});
}

// A null record makes no page, and the view then works as an empty one: Layout and Handle both
// check for a missing page.
void CreatePage(uint32_t view, const CtlViewPageDesc* desc) {
    if (!desc)
        return;
    FrameCreate(Clip(view), desc->styles | 0x300, CODE_PAGE, desc->proc, desc->createParam,
                nullptr);
}

FramePoint SizeOf(const FrameRectF& r) {
    return {r.x2 - r.x1, r.y2 - r.y1};
}

// Makes, shows and places one bar, or destroys it when it is not wanted.
uint32_t PlaceBar(const View& v, uint32_t code, bool wanted, uint32_t edge, uint32_t fill,
                  FrameProc skin, FrameRectF* margins) {
    uint32_t bar = FrameGetChild(v.frameId, code);
    if (!wanted) {
        // Destroying the bar also drops its position; a bar made by a later layout starts afresh.
        if (bar)
            FrameDestroy(bar);
        return 0;
    }
    if (!bar) {
        uint32_t styles = code == CODE_HBAR ? CTL_SCROLL_STYLE_HORZ | 0x100 : 0x100;
        bar = FrameCreate(v.frameId, styles, code, CtlScrollProc, 0, nullptr);
        // The skin goes on only when the bar is made. A bar kept from an earlier layout already
        // has it, and adding it here each time would stack the class again and again.
        if (skin && FrameIsValid(bar))
            FrameAddClass(bar, skin, 0);
    }
    // Creating the bar or adding its class runs other procedures, which may have destroyed it; the
    // caller then sees it as absent.
    if (!FrameIsValid(bar))
        return 0;
    FrameShow(bar, v.barsShown);
    FrameMarginsParams params = {};
    FramePlaceInMargins(bar, edge | fill, margins, &params);
    // The margins now exclude the bar and a gap, so whatever is placed next gets only the rest.
    // That makes the order of the PlaceBar calls part of the result.
    FrameMarginsInset(BAR_GAP, edge, margins);
    return bar;
}

// The window is rounded to the nearest unit but the content is rounded up, so that the last
// fraction of the page can still be reached: a window of 99.6 and content of 250.2 give a page
// size of 100 and a range of 0 to 251.
void SetBar(uint32_t bar, float window, float content) {
    if (!bar)
        return;
    CtlScrollSetPageSize(bar, uint32_t(std::lround(window)));
    CtlScrollSetRange(bar, {0, int32_t(std::ceil(content))});
}

// Works in two passes. First the header is only measured, which gives the window the page would
// have without bars, and the bars are decided from that. Then bars and header are really placed,
// and the page is measured again if the window came out different. The bars are not decided a
// second time, so a layout cannot swing between having a bar and not having one.
void Layout(View& v, const FrameLayoutMsg* msg) {
    uint32_t view = v.frameId;
    uint32_t page = Page(view);
    if (!page)
        return;
    uint32_t header = FrameGetChild(view, CODE_HEADER);
    bool headerShown = header && FrameIsShown(header);
    FrameRectF full = {0, 0, msg->clientWidth, msg->clientHeight};
    FrameRectF margins = full;
    // Measures without placing: the header's final place depends on the bars, which are not known
    // yet.
    if (headerShown) {
        FramePoint occupied = {0, 0};
        FrameMeasureInMargins(
            header, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT,
            &margins, &occupied, nullptr);
    }
    FramePoint avail = SizeOf(margins);
    bool vScroll =
        FrameTestStyles(view, CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    bool hScroll =
        FrameTestStyles(view, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP);
    bool always = FrameTestStyles(view, CTL_VIEW_STYLE_SCROLL_ALWAYS);
    // An axis that may scroll is measured with 0 instead of the window's size; an axis that may
    // not is given the room there is.
    FramePoint content = FrameMeasure(page, {hScroll ? 0 : avail.x, vScroll ? 0 : avail.y});

    // Starts over from the full area, because the bars come before the header in the real
    // placement and the trial above has already taken the header's room.
    margins = full;
    CtlViewSizeChange change = {};
    // The old state must be read before PlaceBar, which may destroy the bars, and before
    // v.pageSize is overwritten below.
    change.oldSize = v.pageSize;
    change.oldH = ScrollData(FrameGetChild(view, CODE_HBAR));
    change.oldV = ScrollData(FrameGetChild(view, CODE_VBAR));
    FrameProc skin = nullptr;
    // The view asks itself, so that a class laid over it can name a skin. Handle leaves the
    // question unanswered, and skin then stays null.
    FrameSendMsg(view, CTL_VIEW_MSG_SCROLL_SKIN, nullptr, &skin);

    // Compared with the window before any bar took room. With a page of 100 by 200 in a 100 by 100
    // window only the vertical bar appears, although it then leaves less than 100 for the width.
    bool wantV = vScroll && (always || content.y >= avail.y + FIT_SLACK);
    uint32_t vEdge = FrameTestStyles(view, CTL_VIEW_STYLE_SCROLL_ON_LEFT) ? 4 : 8;
    // Placed first, so it takes its strip from the full area and the horizontal bar gets what
    // remains beside it.
    uint32_t vbar = PlaceBar(v, CODE_VBAR, wantV, vEdge, 0xC0, skin, &margins);
    bool wantH = hScroll && (always || content.x > avail.x + FIT_SLACK);
    uint32_t hEdge = FrameTestStyles(view, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) ? 1 : 0x10;
    uint32_t hbar = PlaceBar(v, CODE_HBAR, wantH, hEdge, 0x120, skin, &margins);
    // Making, showing or destroying bars can run code that destroys the view or its page. Once the
    // view is gone v must not be touched either, as it goes with the frame's slot.
    if (!FrameIsValid(view) || !FrameIsValid(page))
        return;
    if (headerShown && FrameIsValid(header)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(
            header, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT,
            &margins, &params);
    }
    FramePoint inner = SizeOf(margins);
    // A bar, its gap or a header that came out at another height changed the window. An axis
    // without a bar is now measured with its true size, so a page that wraps its content can fit
    // the narrower width.
    if (inner.x != avail.x || inner.y != avail.y) {
        avail = inner;
        content = FrameMeasure(page, {hbar ? 0 : avail.x, vbar ? 0 : avail.y});
    }
    SetBar(vbar, avail.y, content.y);
    SetBar(hbar, avail.x, content.x);
    FrameMarginsParams params = {};
    FramePlaceInMargins(Clip(view), FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT, &margins,
                        &params);
    // A page narrower than the window stands at the left unless right alignment is asked for: 80
    // in a window of 100 then starts at 20.
    float x = FrameTestStyles(view, CTL_VIEW_STYLE_ALIGN_RIGHT) && content.x < avail.x
                  ? avail.x - content.x
                  : 0;
    // As y grows upwards, aligning to the top means a start of window minus content: 50 for a page
    // of 50 in a window of 100, and -200 for a page of 300. Only a page lower than the window can
    // be aligned to the bottom, at 0.
    float y = FrameTestStyles(view, CTL_VIEW_STYLE_ALIGN_BOTTOM) && content.y < avail.y
                  ? 0
                  : avail.y - content.y;
    FrameSetRect(page, {x, y}, content);
    v.pageSize = content;
    // Comes after SetBar so the offset is taken from bars that already know their new range.
    UpdateOffset(view);
    bool shownBar = v.barsShown && (vbar || hbar);
    FrameSetMouseFlags(view, shownBar ? 0x20 : 0, shownBar ? 0 : 0x20);
    // Only a change of the page's size is reported; a layout that merely moves or resizes the
    // window is not. The first layout compares with 0 by 0.
    if (content.x == change.oldSize.x && content.y == change.oldSize.y)
        return;
    change.newSize = content;
    change.newH = ScrollData(hbar);
    change.newV = ScrollData(vbar);
    // The record is a local of this function, so a receiver that wants to keep it must copy it
    // during the notification.
    FrameNotify(view, CTL_VIEW_NOTIFY_PAGE_SIZE, reinterpret_cast<uintptr_t>(&change), 0);
}

void BarRequest(View& v, uint32_t bar, const FrameNotifyMsg* msg) {
    int32_t page = int32_t(CtlScrollGetPageSize(bar));
    int32_t delta = 0;
    switch (msg->notifyId) {
    case CTL_SCROLL_NOTIFY_STEP_FORWARD:
        delta = v.step;
        break;
    case CTL_SCROLL_NOTIFY_STEP_BACK:
        delta = -v.step;
        break;
    case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
        // Leaves one step of the old content in sight: with a window of 100 and a step of 32 the
        // page moves by 68.
        delta = page - v.step;
        break;
    case CTL_SCROLL_NOTIFY_PAGE_BACK:
        delta = -(page - v.step);
        break;
    // The one request that moves the page at once. The others only start an animation in the bar,
    // and the page follows when the bar's position is set.
    case CTL_SCROLL_NOTIFY_SET_POS:
        CtlScrollSetPos(bar, int32_t(msg->param1));
        UpdateOffset(v.frameId);
        return;
    default:
        return;
    }
    // A negative distance travels as its unsigned bit pattern, so -32 is sent as 0xFFFFFFE0.
    FrameSendMsg(bar, CTL_SCROLL_MSG_ANIMATE, CtlValueArg(uint32_t(delta)), nullptr);
}

void SetPos(uint32_t view, uint32_t code, int32_t pos) {
    uint32_t bar = FrameGetChild(view, code);
    // Without a bar the position is dropped, not remembered for a bar made later. An unchanged
    // position sends nothing, so callers may repeat it freely.
    if (!bar || CtlScrollGetPos(bar) == pos)
        return;
    CtlScrollSetPos(bar, pos);
    UpdateOffset(view);
}

// The rectangle is in the page's coordinates, with y 0 at the page's bottom. Edges are rounded
// outwards so that fractions are shown whole.
void EnsureVisible(uint32_t view, const FrameRectF* rect) {
    ASSERTMSG(rect->x1 <= rect->x2 && rect->y1 <= rect->y2, "MathRectIsValid(data)");
    if (uint32_t hbar = FrameGetChild(view, CODE_HBAR)) {
        CtlScrollRange span = {int32_t(std::floor(rect->x1)), int32_t(std::ceil(rect->x2))};
        FrameSendMsg(hbar, CTL_SCROLL_MSG_SHOW_SPAN, &span, nullptr);
    }
    if (uint32_t vbar = FrameGetChild(view, CODE_VBAR)) {
        // Scroll positions count down from the page's top, so y is flipped against the range's
        // end. For a page of 300 the rectangle from y 0 to 10 becomes the span 290 to 300.
        int32_t top = CtlScrollGetRange(vbar).max;
        CtlScrollRange span = {top - int32_t(std::ceil(rect->y2)),
                               top - int32_t(std::floor(rect->y1))};
        FrameSendMsg(vbar, CTL_SCROLL_MSG_SHOW_SPAN, &span, nullptr);
    }
}

// True when the message was the view's own or went to the page.
bool Handle(View& v, const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t view = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_FOCUS: {
        uint32_t page = Page(view);
        // A zero argument passes no focus on. A hidden or disabled page, or one with a disabled
        // ancestor, is skipped and the focus stays with the view.
        if (CtlArg(arg) && page && FrameIsVisible(page) && FrameIsEnabledInHierarchy(page))
            FrameSetFocus(page);
        return false;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        // Only the sign of the wheel's delta counts, so 120 and 240 both go back one step, and 0
        // goes forward. The horizontal bar is used only when there is no vertical one.
        int32_t delta = int32_t(static_cast<const FrameMouseMsg*>(arg)->button);
        uint32_t bar = FrameGetChild(view, CODE_VBAR);
        if (!bar)
            bar = FrameGetChild(view, CODE_HBAR);
        if (bar) {
            int32_t step = delta > 0 ? -v.step : v.step;
            FrameSendMsg(bar, CTL_SCROLL_MSG_ANIMATE, CtlValueArg(uint32_t(step)), nullptr);
        }
        return false;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* msg = static_cast<const FrameNotifyMsg*>(arg);
        // What the page tells its parent reaches the view through CtlViewClipProc and is repeated
        // here as the view's own, so the view's parent need not know of the clip frame.
        if (msg->childCode == CODE_CLIP && msg->frameId == Clip(view) &&
            msg->notifyId >= FRAME_NOTIFY_EX)
            FrameNotify(view, msg->notifyId, msg->param1, msg->param2);
        else if (msg->childCode == CODE_HBAR || msg->childCode == CODE_VBAR)
            BarRequest(v, msg->frameId, msg);
        return false;
    }
    case FRAME_MSG_LAYOUT:
        Layout(v, static_cast<const FrameLayoutMsg*>(arg));
        return false;
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        uint32_t page = Page(view);
        if (!page)
            return false;
        // The view wants its page's size but never more than it is offered, since the rest can be
        // scrolled. Without a page the answer is left to the default handling.
        FramePoint size = FrameMeasure(page, {msg->availWidth, msg->availHeight});
        *msg->desired = {std::fmin(size.x, msg->availWidth), std::fmin(size.y, msg->availHeight)};
        return false;
    }
    case CTL_VIEW_MSG_SHOW_HEADER: {
        uint32_t header = FrameGetChild(view, CODE_HEADER);
        ASSERTMSG(header, "headerId");
        // The layout reads only whether the header is shown: a message that leaves it as it
        // was (a list polled again) lays nothing out again.
        const uint32_t wasShown = FrameIsShown(header);
        FrameShow(header, uint32_t(CtlArg(arg)));
        // Showing or hiding can run code that destroys either frame. A destroyed view is left
        // alone, while a destroyed header counts as a change because its room is free again.
        if (FrameIsValid(view) && !(FrameIsValid(header) && FrameIsShown(header) == wasShown))
            FrameInvalidateLayout(view);
        return true;
    }
    case CTL_VIEW_MSG_SET_VSCROLL_POS:
        SetPos(view, CODE_VBAR, int32_t(CtlArg(arg)));
        return true;
    case CTL_VIEW_MSG_SET_HSCROLL_POS:
        SetPos(view, CODE_HBAR, int32_t(CtlArg(arg)));
        return true;
    case CTL_VIEW_MSG_SET_PAGE:
        FrameDestroyChildren(Clip(view));
        // Makes the next layout compare with 0 by 0, so a new page is reported even when it is
        // exactly as large as the old one.
        v.pageSize = {0, 0};
        CreatePage(view, static_cast<const CtlViewPageDesc*>(arg));
        return true;
    case CTL_VIEW_MSG_SET_SCROLL_STEP:
        v.step = int32_t(CtlArg(arg));
        return true;
    case CTL_VIEW_MSG_SET_HEADER: {
        // The old header goes first because children are found by code, and two under one code
        // could not be told apart. Unlike a page's record, the header's must not be null.
        if (uint32_t old = FrameGetChild(view, CODE_HEADER))
            FrameDestroy(old);
        const CtlViewPageDesc* desc = static_cast<const CtlViewPageDesc*>(arg);
        FrameCreate(view, desc->styles | 0x300, CODE_HEADER, desc->proc, desc->createParam,
                    nullptr);
        return true;
    }
    case CTL_VIEW_MSG_ENSURE_VISIBLE:
        EnsureVisible(view, static_cast<const FrameRectF*>(arg));
        return true;
    case CTL_VIEW_MSG_SHOW_SCROLL_BARS:
        // Only recorded here; the layout asked for below applies it to the bars through PlaceBar.
        v.barsShown = CtlArg(arg) ? 1 : 0;
        FrameInvalidateLayout(view);
        return true;
    case CTL_VIEW_MSG_GET_VSCROLL_DATA:
        *CtlOut<CtlViewScrollData>(out, "scrollData") = ScrollData(FrameGetChild(view, CODE_VBAR));
        return true;
    case CTL_VIEW_MSG_GET_HSCROLL_DATA:
        *CtlOut<CtlViewScrollData>(out, "scrollData") = ScrollData(FrameGetChild(view, CODE_HBAR));
        return true;
    case CTL_VIEW_MSG_GET_PAGE:
        *CtlOut<uint32_t>(out, "pageId") = Page(view);
        return true;
    case CTL_VIEW_MSG_GET_HEADER:
        *CtlOut<uint32_t>(out, "headerId") = FrameGetChild(view, CODE_HEADER);
        return true;
    // Not answered here, so the null skin prepared by Layout stands unless a class above the view
    // fills it in.
    case CTL_VIEW_MSG_SCROLL_SKIN:
        return false;
    }
    // Lets callers talk to the page through the view's id, for example to a list inside it. The
    // message counts as handled even without a page, and then out keeps what the caller put there.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < OWN_FIRST) {
        if (uint32_t page = Page(view))
            FrameSendMsg(page, hdr->msgId, arg, out);
        return true;
    }
    return false;
}

} // namespace

uint32_t CtlViewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        uint32_t view = hdr->frameId;
        ASSERTMSG(!((hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT) &&
                    (hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_RIGHT)),
                  "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_LEFT) && "
                  "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT))");
        ASSERTMSG(!((hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) &&
                    (hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_TOP)),
                  "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && "
                  "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_TOP))");
        // The slot must exist before the clip frame and page are made: they can already notify the
        // view while being created, and messages that find no slot bypass Handle.
        CtlSlotCreate<View>(hdr)->frameId = view;
        uint32_t clip = FrameCreate(view, 0x300, CODE_CLIP, CtlViewClipProc, 0, nullptr);
        FrameSetMouseFlags(clip, 0, 0xFFFFFFFF);
        // The argument points at the create parameter, which in turn holds the address of a page
        // record, or 0 for a view without a page.
        uintptr_t param = *static_cast<const uintptr_t*>(arg);
        CreatePage(view, reinterpret_cast<const CtlViewPageDesc*>(param));
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<View>(hdr);
        return 0;
    default:
        if (View* v = CtlSlotGet<View>(hdr)) {
            if (Handle(*v, hdr, arg, out))
                return 0;
        }
        break;
    }
    // Handling the message may have destroyed the view, and the default handling must not run on a
    // frame that is gone.
    if (!FrameIsValid(hdr->frameId))
        return 0;
    return FrameDefProc(hdr, arg, out);
}

// The page's parent is the clip frame, so its notifications arrive here first. Those from
// FRAME_NOTIFY_EX up are sent on to the view with id and parameters unchanged; lower ones stop
// here.
uint32_t CtlViewClipProc(const FrameMsgHdr* hdr, const void* arg, void*) {
    if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
        return 0;
    const FrameNotifyMsg* msg = static_cast<const FrameNotifyMsg*>(arg);
    if (msg->notifyId >= FRAME_NOTIFY_EX)
        FrameNotify(hdr->frameId, msg->notifyId, msg->param1, msg->param2);
    return 0;
}

// The view must already have a header, as the handler asserts.
void CtlViewShowHeader(uint32_t frameId, uint32_t shown) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_VIEW_MSG_SHOW_HEADER, CtlValueArg(shown), nullptr);
}

void CtlViewSetVScrollPos(uint32_t frameId, int32_t pos) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_VSCROLL_POS, CtlValueArg(uint32_t(pos)), nullptr);
}

void CtlViewSetHScrollPos(uint32_t frameId, int32_t pos) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_HSCROLL_POS, CtlValueArg(uint32_t(pos)), nullptr);
}

void CtlViewSetPage(uint32_t frameId, uint32_t styles, FrameProc proc, uintptr_t createParam) {
    ASSERTMSG(frameId, "frameId");
    // A record on the stack is enough, because the message is handled before FrameSendMsg returns.
    CtlViewPageDesc desc = {styles, proc, createParam};
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_PAGE, &desc, nullptr);
}

void CtlViewSetHeader(uint32_t frameId, uint32_t styles, FrameProc proc, uintptr_t createParam) {
    ASSERTMSG(frameId, "frameId");
    CtlViewPageDesc desc = {styles, proc, createParam};
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_HEADER, &desc, nullptr);
}

void CtlViewSetScrollStep(uint32_t frameId, int32_t step) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_SCROLL_STEP, CtlValueArg(uint32_t(step)), nullptr);
}

void CtlViewEnsureVisible(uint32_t frameId, const FrameRectF& rect) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_VIEW_MSG_ENSURE_VISIBLE, &rect, nullptr);
}

void CtlViewShowScrollBars(uint32_t frameId, uint32_t shown) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_VIEW_MSG_SHOW_SCROLL_BARS, CtlValueArg(shown), nullptr);
}

void CtlViewGetVScrollData(uint32_t frameId, CtlViewScrollData* data) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_VSCROLL_DATA, nullptr, data);
}

void CtlViewGetHScrollData(uint32_t frameId, CtlViewScrollData* data) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_HSCROLL_DATA, nullptr, data);
}

uint32_t CtlViewGetPage(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    // Stays 0 when nothing answers, so the caller reads that as no page.
    uint32_t page = 0;
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}

uint32_t CtlViewGetHeader(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t header = 0;
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
    return header;
}
