// The scroll bar. Geometry is computed afresh from the stored size at each use; along a
// vertical bar position 0 is at the top (frame coordinates grow upward), along a
// horizontal one at the left. Presses, drags, keys and the animation only raise
// notifications; the owner answers by setting the position.
#include <cmath>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"

namespace {

// The order matters: ElementAction takes element - 1 as a table index, and the tests from
// ELEMENT_FORWARD to ELEMENT_PAGE_BACK pick out the parts that repeat while held. 0 means no
// element.
constexpr uint32_t ELEMENT_FORWARD = 1;
constexpr uint32_t ELEMENT_BACK = 2;
constexpr uint32_t ELEMENT_PAGE_FORWARD = 3;
constexpr uint32_t ELEMENT_PAGE_BACK = 4;
constexpr uint32_t ELEMENT_THUMB = 5;
constexpr float MIN_THUMB = 32;
// Tied to EaseOut, whose curve reaches 1 at exactly this time.
constexpr float ANIMATION_SECONDS = 0.25f;

struct Animation {
    int32_t delta;
    float elapsed;
};

// One record per frame. The position changes just by messages from outside; the pointer state
// (element, last, grab) lives from press to release.
struct ScrollBar {
    bool vertical = true;
    uint32_t element = 0;
    uint32_t frameId = 0;
    // Taken from the latest paint, so hit tests before the first paint work on a bar of length 0.
    FramePoint size = {0, 0};
    // Pointer coordinate along the bar; the repeat timer and the dragged thumb are worked out from
    // it.
    float last = 0;
    uint32_t pageSize = 0;
    int32_t pos = 0;
    CtlScrollRange range = {0, 0};
    Animation* animation = nullptr;
    // Distance from the pointer to the thumb's back edge at the press; keeping it stops the thumb
    // from jumping under the pointer.
    float grab = 0;

    ~ScrollBar() { delete animation; }
    bool Reverse() const { return FrameTestStyles(frameId, CTL_SCROLL_STYLE_REVERSE) != 0; }
    // Counts in 64 bits: a full 32-bit range has 2^32 positions.
    int64_t Count() const { return int64_t(range.max) - range.min + 1; }
    bool Fits() const { return int64_t(pageSize) >= Count(); }
    // The last position still shows a full page: range 0 to 99 with a page of 10 ends at 90. The
    // argument has 64 bits so that sums made by callers do not wrap before they are limited.
    int32_t Clamp(int64_t p) const {
        if (Fits())
            return range.min;
        int64_t last = int64_t(range.max) - pageSize + 1;
        p = p < range.min ? range.min : p;
        return int32_t(p > last ? last : p);
    }
    // Mirrors a position within the allowed ones and is its own inverse: for range 0 to 99 and
    // page 10, 0 becomes 90 and 90 becomes 0.
    int64_t Reversed(int64_t k) const {
        return int64_t(range.max) + range.min - int64_t(pageSize) - k + 1;
    }
    // The back-side test: vertical bars compare inclusively, horizontal ones strictly.
    bool BackSide(float a, float b) const { return vertical ? a >= b : a < b; }
};

// Coordinates run along the bar's axis, and "back" is the side of the lowest position unless the
// bar is reversed: the top of a vertical bar, the left of a horizontal one.
struct Geometry {
    float length;
    float arrow;
    float forward; // boundary of the forward arrow
    float back;    // boundary of the back arrow
    float thumbLength;
    float unit;
    float thumbBack;
    float thumbForward;
};

// Both sizes stay 0 if nothing fills them in, and callers then use their own defaults. The first
// is the size across the bar, the second the length of an arrow.
FramePoint SkinSizes(uint32_t frameId) {
    float sizes[2] = {0, 0};
    FrameSendMsg(frameId, CTL_SCROLL_MSG_SKIN_SIZES, nullptr, sizes);
    return {sizes[0], sizes[1]};
}

// Example: a vertical bar 20 by 240, range 0 to 99, page 10, no skin sizes. The arrows take 20,
// the track 200, and the thumb's share of 20 is raised to 32. A position is worth (200 - 32) / 90
// = 1.87, so position 45 puts the thumb from 136 down to 104.
Geometry Measure(const ScrollBar& bar) {
    Geometry g = {};
    FramePoint skin = SkinSizes(bar.frameId);
    g.length = bar.vertical ? bar.size.y : bar.size.x;
    float thickness = bar.vertical ? bar.size.x : bar.size.y;
    g.arrow = skin.y ? skin.y : thickness;
    // On a bar too short for two full arrows they share its length and leave no track.
    if (g.arrow > g.length / 2)
        g.arrow = g.length / 2;
    g.forward = bar.vertical ? g.arrow : g.length - g.arrow;
    g.back = bar.vertical ? g.length - g.arrow : g.arrow;
    float track = std::fabs(g.back - g.forward);
    if (bar.Fits()) {
        g.thumbLength = track;
        g.unit = 0;
    } else {
        float t = float(double(bar.pageSize) / double(bar.Count()) * track);
        // The minimum gives way on a short track: at 40 the thumb is 20 long, so there is still
        // room to move it.
        g.thumbLength = t > MIN_THUMB ? t : track / 2 <= MIN_THUMB ? track / 2 : MIN_THUMB;
        g.unit = float((track - g.thumbLength) / double(bar.Count() - bar.pageSize));
    }
    // Reversal is applied to the position alone; the arrows and the track stay where they are.
    int64_t k = bar.Reverse() ? bar.Reversed(bar.pos) : bar.pos;
    float offset = float(double(k - bar.range.min) * g.unit);
    g.thumbBack = bar.vertical ? g.back - offset : g.back + offset;
    // While dragged, the thumb follows the pointer and not the stored position, held between the
    // two arrows. It therefore moves smoothly even when positions are many pixels apart.
    if (bar.element == ELEMENT_THUMB) {
        if (bar.vertical) {
            g.thumbBack = bar.last + bar.grab;
            g.thumbBack = std::fmin(std::fmax(g.thumbBack, g.forward + g.thumbLength), g.back);
        } else {
            g.thumbBack = bar.last - bar.grab;
            g.thumbBack = std::fmax(std::fmin(g.thumbBack, g.forward - g.thumbLength), g.back);
        }
    }
    g.thumbForward = bar.vertical ? g.thumbBack - g.thumbLength : g.thumbBack + g.thumbLength;
    return g;
}

// Accepts the two ends in either order, since back lies above forward on a vertical bar and left
// of it on a horizontal one.
FrameRectF Span(const ScrollBar& bar, float a, float b) {
    float lo = std::fmin(a, b);
    float hi = std::fmax(a, b);
    return bar.vertical ? FrameRectF{0, lo, bar.size.x, hi} : FrameRectF{lo, 0, hi, bar.size.y};
}

// The arrows are tested before the track, so what passes them lies between the arrows. A hit on
// the thumb also stores the grab distance that Measure and PositionAt need for the drag.
uint32_t HitTest(ScrollBar& bar, float c) {
    Geometry g = Measure(bar);
    if (c < 0 || c > g.length)
        return 0;
    if (bar.BackSide(c, g.back))
        return ELEMENT_BACK;
    if (bar.BackSide(g.forward, c))
        return ELEMENT_FORWARD;
    if (bar.BackSide(c, g.thumbBack))
        return ELEMENT_PAGE_BACK;
    if (bar.BackSide(g.thumbForward, c))
        return ELEMENT_PAGE_FORWARD;
    bar.grab = std::fabs(g.thumbBack - c);
    return ELEMENT_THUMB;
}

// Inverts Measure: in the example there, a pointer at 126 holding the thumb 10 below its back edge
// gives (220 - 126 - 10) / 1.87 = 45.
int32_t PositionAt(const ScrollBar& bar, float c) {
    Geometry g = Measure(bar);
    float d = bar.vertical ? g.back - c : c - g.back;
    // The unit is 0 when everything fits or the track has no length; the division is then skipped
    // and Clamp settles the result.
    int64_t k = g.unit > 0 ? int64_t(std::llround((d - bar.grab) / g.unit)) + bar.range.min : 0;
    if (bar.Reverse())
        k = bar.Reversed(k);
    return bar.Clamp(k);
}

void Paint(ScrollBar& bar, const FramePaintMsg* paint) {
    // Must come before Measure, which reads the stored size.
    bar.size = {paint->width, paint->height};
    Geometry g = Measure(bar);
    bool arrowsOnly = FrameTestStyles(bar.frameId, CTL_SCROLL_STYLE_ARROWS_ONLY);
    auto draw = [&bar](uint32_t element, const FrameRectF& rect, uint32_t layer) {
        if (!CtlRectIsEmpty(rect) && FrameIsValid(bar.frameId))
            FrameDrawElement(bar.frameId, element, 0, &rect, layer, nullptr);
    };
    // The thumb has a layer of its own, so a move repaints it without the arrows and the track.
    // The element numbers used for drawing are not the ELEMENT_ ones: 4 is the thumb here and 3
    // the track.
    if ((paint->layers & 0x20) && !arrowsOnly)
        draw(4, Span(bar, g.thumbBack, g.thumbForward), 5);
    if (!(paint->layers & 0x10))
        return;
    if (!arrowsOnly)
        draw(3, Span(bar, g.forward, g.back), 4);
    float end = g.length;
    draw(2, bar.vertical ? Span(bar, g.back, end) : Span(bar, 0, g.back), 4);
    draw(1, bar.vertical ? Span(bar, 0, g.forward) : Span(bar, g.forward, end), 4);
}

// False when the bar died in its owner's answer.
bool Notify(const ScrollBar& bar, uint32_t id, uintptr_t value = 0) {
    // Copied first, because the bar may be freed by the time validity is tested.
    uint32_t frameId = bar.frameId;
    FrameNotify(frameId, id, value, 0);
    return FrameIsValid(frameId);
}

// Called at the press and again by the timer. The hit test is repeated on the latest pointer
// position, so the action pauses while the pointer is off the pressed part, and paging stops once
// the thumb has come under it.
void ElementAction(ScrollBar& bar) {
    // The second row swaps the directions for a reversed bar: the forward arrow sends 6 normally
    // and 7 reversed.
    static const uint32_t s_notify[2][4] = {{6, 7, 8, 9}, {7, 6, 9, 8}};
    if (bar.element < ELEMENT_FORWARD || bar.element > ELEMENT_PAGE_BACK)
        FATAL("No valid case for switch variable 'm_element'");
    if (HitTest(bar, bar.last) != bar.element)
        return;
    Notify(bar, s_notify[bar.Reverse() ? 1 : 0][bar.element - 1]);
}

void Press(ScrollBar& bar, const FrameMouseMsg* mouse) {
    if (mouse->buttonState != 1)
        return;
    // A press ends a running animation, which would otherwise go on asking for positions against
    // the user.
    delete bar.animation;
    bar.animation = nullptr;
    float c = bar.vertical ? mouse->y : mouse->x;
    bar.last = c;
    bar.element = HitTest(bar, c);
    FrameInvalidate(bar.frameId);
    if (bar.element < ELEMENT_FORWARD || bar.element > ELEMENT_PAGE_BACK)
        return;
    // Kept outside the bar, since the owner may destroy it while answering ElementAction.
    uint32_t frameId = bar.frameId;
    ElementAction(bar);
    // The first repeat waits half a second; after that the timer case in Handle sets 0.1 s each
    // time.
    if (FrameIsValid(frameId))
        FrameSetTimer(frameId, 0, 0.5f);
}

void Move(ScrollBar& bar, const FrameMouseMsg* mouse) {
    if (!(mouse->buttonState & 1))
        return;
    float c = bar.vertical ? mouse->y : mouse->x;
    if (bar.element != ELEMENT_THUMB) {
        // Remembered so that the next repeat can tell whether the pointer is still on the pressed
        // part.
        bar.last = c;
        return;
    }
    // Compares the positions under the old and the new pointer, so the owner hears of a drag when
    // it reaches another position and not at each pixel.
    int32_t before = PositionAt(bar, bar.last);
    bar.last = c;
    int32_t after = PositionAt(bar, c);
    if (before != after && !Notify(bar, CTL_SCROLL_NOTIFY_SET_POS, uintptr_t(after)))
        return;
    // Needed even without a new position, as the thumb itself is drawn at the pointer.
    FrameInvalidateLayers(bar.frameId, 0x20);
}

// Sends the same numbers as the table in ElementAction and swaps them in the same way when
// reversed: 6 with 7, 8 with 9. Other keys are ignored.
void Key(ScrollBar& bar, uint32_t key) {
    uint32_t id = 0;
    switch (key) {
    case 26:
        id = 8;
        break;
    case 27:
        id = 9;
        break;
    case 28:
    case 30:
        id = 6;
        break;
    case 29:
    case 31:
        id = 7;
        break;
    default:
        return;
    }
    if (bar.Reverse())
        id = id == 6 ? 7 : id == 7 ? 6 : id == 8 ? 9 : 8;
    Notify(bar, id);
}

// Rises from 0 at t = 0 to 1 at t = 0.25, fast at first: half the time gives 0.75. Past 0.25 it
// would fall again, so Tick limits the time.
float EaseOut(float t) {
    float u = 1 - 4 * t;
    return 1 - u * u;
}

void Tick(ScrollBar& bar, float elapsed) {
    // Reached on the first tick after the animation has ended or a press has removed it; ticks are
    // given up here.
    if (!bar.animation) {
        FrameUnregisterMsg(bar.frameId, FRAME_MSG_TICK);
        return;
    }
    Animation* anim = bar.animation;
    float t0 = anim->elapsed;
    float t1 = std::fmin(t0 + elapsed, ANIMATION_SECONDS);
    anim->elapsed = t1;
    // Sends the part of the way that belongs to this tick. With a delta of 100, a tick to 0.125 s
    // asks for 75 and one from there to the end for 25. It is added to the current position, so it
    // relies on the owner having set the earlier ones.
    int64_t step = std::llround((EaseOut(t1) - EaseOut(t0)) * float(anim->delta));
    if (t1 >= ANIMATION_SECONDS) {
        // Freed before the notification, because the owner may destroy the bar or start a new
        // animation in its answer.
        delete anim;
        bar.animation = nullptr;
    }
    Notify(bar, CTL_SCROLL_NOTIFY_SET_POS, uintptr_t(bar.Clamp(bar.pos + step)));
}

void ShowSpan(ScrollBar& bar, const CtlScrollRange* span) {
    ASSERTMSG(span->max >= span->min, "range.max >= range.min");
    // First position past the visible page; the span's max is likewise taken as the end just past
    // it.
    int64_t top = int64_t(bar.pos) + bar.pageSize;
    bool below = span->min < bar.pos;
    bool above = span->max > top;
    // Nothing to do when the span is fully visible, or when it sticks out on both sides and
    // already fills the page.
    if (below == above)
        return;
    bool fits = int64_t(span->max) - span->min <= int64_t(bar.pageSize);
    // Takes the shorter way. With page 10 at position 20, a span 35 to 38 asks for 28 and 5 to 8
    // asks for 5. Spans longer than the page show their near end: 35 to 60 asks for 35, and 0 to
    // 25 asks for 15.
    int64_t target = below == fits ? span->min : int64_t(span->max) - bar.pageSize;
    Notify(bar, CTL_SCROLL_NOTIFY_SET_POS, uintptr_t(bar.Clamp(target)));
}

// Without skin sizes the bar is 12 across and at least 24 long, room for two arrows. It takes the
// whole length on offer unless it has arrows alone.
FramePoint MeasureBar(const ScrollBar& bar, const FrameMeasureMsg* msg) {
    FramePoint skin = SkinSizes(bar.frameId);
    float across = skin.x ? skin.x : 12;
    float along = skin.y ? 2 * skin.y : 24;
    if (!FrameTestStyles(bar.frameId, CTL_SCROLL_STYLE_ARROWS_ONLY)) {
        float avail = bar.vertical ? msg->availHeight : msg->availWidth;
        along = std::fmax(along, avail);
    }
    return bar.vertical ? FramePoint{across, along} : FramePoint{along, across};
}

// Default look for elements 1 to 4. The result ~0u means not drawn, and CtlScrollProc then passes
// the message on.
uint32_t ScrollDrawElement(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    static const uint32_t s_colors[5] = {0, 0xFF606060, 0xFF606060, 0xFFC8C8C8, 0xFF808080};
    if (msg->element < 1 || msg->element > 4)
        return ~0u;
    CtlAddColorRect(hdr->frameId, msg->rect, s_colors[msg->element], msg->layer, msg->model);
    return 0;
}

void Handle(ScrollBar& bar, const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(bar, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_KEY_DOWN:
        Key(bar, static_cast<const FrameKeyMsg*>(arg)->key);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        Press(bar, static_cast<const FrameMouseMsg*>(arg));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        Move(bar, static_cast<const FrameMouseMsg*>(arg));
        break;
    case FRAME_MSG_MOUSE_UP:
        if (static_cast<const FrameMouseMsg*>(arg)->button == 0) {
            // Ends the drag, so the thumb goes back to the place of the stored position, whatever
            // the owner has set.
            bar.element = 0;
            FrameInvalidate(hdr->frameId);
            FrameKillTimer(hdr->frameId, 0);
        }
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = MeasureBar(bar, msg);
        break;
    }
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(arg)->code == 0 && bar.element >= ELEMENT_FORWARD &&
            bar.element <= ELEMENT_PAGE_BACK) {
            ElementAction(bar);
            if (FrameIsValid(hdr->frameId))
                FrameSetTimer(hdr->frameId, 0, 0.1f);
        }
        break;
    case FRAME_MSG_TICK:
        Tick(bar, static_cast<const FrameTickMsg*>(arg)->smoothed);
        break;
    case CTL_SCROLL_MSG_GET_ELEMENT:
        *CtlOut<uint32_t>(out, "element") = bar.element;
        break;
    case CTL_SCROLL_MSG_GET_PAGE_SIZE:
        *CtlOut<uint32_t>(out, "size") = bar.pageSize;
        break;
    case CTL_SCROLL_MSG_GET_POS:
        *CtlOut<int32_t>(out, "pos") = bar.pos;
        break;
    case CTL_SCROLL_MSG_GET_RANGE:
        *CtlOut<CtlScrollRange>(out, "range") = bar.range;
        break;
    case CTL_SCROLL_MSG_ANIMATE:
        if (!bar.animation)
            bar.animation = new Animation;
        *bar.animation = {int32_t(CtlArg(arg)), 0};
        FrameRegisterMsg(hdr->frameId, FRAME_MSG_TICK);
        break;
    case CTL_SCROLL_MSG_SHOW_SPAN:
        ShowSpan(bar, static_cast<const CtlScrollRange*>(arg));
        break;
    case CTL_SCROLL_MSG_SET_PAGE_SIZE: {
        uint32_t value = uint32_t(CtlArg(arg));
        // A page of 0 is taken as 1, which keeps the last position inside the range.
        bar.pageSize = value > 1 ? value : 1;
        bar.pos = bar.Clamp(bar.pos);
        FrameInvalidateLayers(hdr->frameId, 0x20);
        break;
    }
    case CTL_SCROLL_MSG_SET_POS:
        // Limits the value without telling the owner, who has to read the position back to learn
        // it.
        bar.pos = bar.Clamp(int32_t(CtlArg(arg)));
        FrameInvalidateLayers(hdr->frameId, 0x20);
        break;
    case CTL_SCROLL_MSG_SET_RANGE: {
        const CtlScrollRange* range = static_cast<const CtlScrollRange*>(arg);
        ASSERTMSG(range->max >= range->min, "range.max >= range.min");
        bar.range = *range;
        // A smaller range may leave the old position outside, so it is pulled in at once.
        bar.pos = bar.Clamp(bar.pos);
        FrameInvalidateLayers(hdr->frameId, 0x20);
        break;
    }
    }
}

} // namespace

uint32_t CtlScrollProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE: {
        ScrollBar* bar = CtlSlotCreate<ScrollBar>(hdr);
        bar->frameId = hdr->frameId;
        // Direction is read once at creation; changing the style later does not turn the bar.
        bar->vertical = !(hdr->styles & CTL_SCROLL_STYLE_HORZ);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<ScrollBar>(hdr);
        return 0;
    // Needs no record, so it is answered ahead of the slot lookup.
    case FRAME_MSG_DRAW_ELEMENT: {
        uint32_t drawn = ScrollDrawElement(hdr, static_cast<const FrameDrawElementMsg*>(arg));
        if (drawn != ~0u)
            return drawn;
        break;
    }
    default:
        if (ScrollBar* bar = CtlSlotGet<ScrollBar>(hdr))
            Handle(*bar, hdr, arg, out);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

CtlScrollRange CtlScrollGetRange(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    CtlScrollRange range = {0, 0};
    FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_RANGE, nullptr, &range);
    return range;
}

uint32_t CtlScrollGetPageSize(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t size = 0;
    FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_PAGE_SIZE, nullptr, &size);
    return size;
}

int32_t CtlScrollGetPos(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    int32_t pos = 0;
    FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_POS, nullptr, &pos);
    return pos;
}

// Returns 1 when there are more positions than the page holds: range 0 to 9 with page 10 gives 0,
// with page 9 gives 1.
uint32_t CtlScrollIsNeeded(uint32_t frameId) {
    CtlScrollRange range = CtlScrollGetRange(frameId);
    uint64_t count = uint64_t(int64_t(range.max) - range.min + 1);
    return uint64_t(CtlScrollGetPageSize(frameId)) < count ? 1 : 0;
}

void CtlScrollSetPageSize(uint32_t frameId, uint32_t pageSize) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_SCROLL_MSG_SET_PAGE_SIZE, CtlValueArg(pageSize), nullptr);
}

// The position is limited by the range and page of that moment, so set those first; a position
// sent before its range is cut to the old one. Negative positions survive the trip through
// uint32_t.
void CtlScrollSetPos(uint32_t frameId, int32_t pos) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_SCROLL_MSG_SET_POS, CtlValueArg(uint32_t(pos)), nullptr);
}

// Both ends belong to the range, and max must not be below min.
void CtlScrollSetRange(uint32_t frameId, CtlScrollRange range) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
}
