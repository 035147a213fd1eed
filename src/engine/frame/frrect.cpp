// Frame rectangles: geometry calls only record a placement and queue the frame; the
// placement pass of each render step computes the rectangles. Units are frame units, y up,
// derived from the screen size in pixels and the text scale.
#include "engine/frame/frint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// Geometry state shared by the whole frame tree. width and height are the screen in frame units,
// pixel is the size of one screen pixel in those units, and pixelWidth and pixelHeight keep the
// raw size so that a scale change can compute the rest again.
struct RectState {
    FrameQueue queue;
    float width = 1024;
    float height = 768;
    float pixel = 1;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    int32_t scale = 0;
    uint32_t fontSet = 0;
    // Frames told that a child's size changed, as a heap of (depth, id): deepest first, so
    // that each is notified once, after all of its children.
    std::vector<std::pair<uint32_t, uint32_t>> sizeNotices;
    size_t sizeNoticesLive = 0; // frames whose notice waits; the heap may hold dead ones too
    bool replacing = false;     // every rectangle was zeroed and waits for the placement pass
};

RectState& TheRectState() {
    static RectState s_state;
    return s_state;
}

constexpr float SAME = 0.1f; // rectangles closer than this count as unchanged

// Each of the four edges must lie within the tolerance. Apply leaves a stored rectangle as it is
// when this holds, so small steps are compared with the last stored value and still count once
// they add up.
bool Near(const FrameRectF& a, const FrameRectF& b) {
    return std::fabs(a.x1 - b.x1) < SAME && std::fabs(a.y1 - b.y1) < SAME &&
           std::fabs(a.x2 - b.x2) < SAME && std::fabs(a.y2 - b.y2) < SAME;
}

float Width(const FrameRectF& r) {
    return r.x2 - r.x1;
}

float Height(const FrameRectF& r) {
    return r.y2 - r.y1;
}

FrameRectF Screen() {
    return {0, 0, TheRectState().width, TheRectState().height};
}

// Collapses an inverted rectangle onto its right and upper edges: x from 5 to 3 becomes 3 to 3.
FrameRectF Fix(FrameRectF r) {
    r.x1 = std::min(r.x1, r.x2);
    r.y1 = std::min(r.y1, r.y2);
    return r;
}

FrameRectF Intersect(const FrameRectF& a, const FrameRectF& b) {
    // Rectangles that do not meet give an empty one, not an inverted one: 0 to 10 with 20 to 30
    // yields 20 to 10, which Fix turns into 10 to 10.
    return Fix(
        {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)});
}

FrameRectF ParentClient(const Frame* frame) {
    return frame->parent ? frame->parent->rect.client : Screen();
}

// One axis of the placement tables: flags lo (left/lower) and hi (right/upper).
void Axis(bool lo, bool hi, float a, float c, float size, float* v1, float* v2) {
    // With a size of 100: both flags with a 10 and c 20 give 10 to 80; lo with 10 and 40 gives 10
    // to 40; hi with 40 and 10 gives 60 to 90; neither, with 20 and 30, measures from the middle
    // and gives 30 to 80.
    if (lo && hi) {
        *v1 = a;
        *v2 = std::max(a, size - c);
    } else if (lo) {
        *v1 = a;
        *v2 = c;
    } else if (hi) {
        *v1 = size - a;
        *v2 = size - c;
    } else {
        *v1 = size / 2 - a;
        *v2 = size / 2 + c;
    }
    if (*v2 < *v1)
        *v1 = *v2;
}

// The result is relative to the lower left corner of the parent's client rectangle. An axis of
// zero length means that the placement gives no size there.
FrameRectF EvalPlacement(const FramePlacement& p, float w, float h) {
    FrameRectF r;
    Axis(p.flags & FRAME_PLACE_LEFT, p.flags & FRAME_PLACE_RIGHT, p.a, p.c, w, &r.x1, &r.x2);
    Axis(p.flags & FRAME_PLACE_LOWER, p.flags & FRAME_PLACE_UPPER, p.b, p.d, h, &r.y1, &r.y2);
    return r;
}

FrameRectF Insets(Frame* frame) {
    // Frames that do not answer keep zero insets. The order is left, lower, right, upper. The
    // message runs a handler, so callers must find the frame again before using it.
    float insets[4] = {0, 0, 0, 0};
    IFrameDeliver(frame, FRAME_MSG_NONCLIENT_INSETS, nullptr, insets);
    return {insets[0], insets[1], insets[2], insets[3]};
}

void QueueChildren(Frame* frame) {
    for (Frame* child : frame->children)
        IFrameQueuePlace(child, false);
}

// The target rectangle of a queued frame; false when the frame died while measured.
bool Target(Frame* frame, FrameRectF* out) {
    Frame* parent = frame->parent;
    // The root covers the screen and a fill frame takes its parent's client rectangle as it is;
    // neither is measured or held to a minimum.
    if (!parent) {
        *out = Screen();
        return true;
    }
    if (frame->styles & FRAME_STYLE_FILL) {
        *out = parent->rect.client;
        return true;
    }
    FrameRectF pc = parent->rect.client;
    FramePoint parentSize = {Width(pc), Height(pc)};
    const FramePlacement& p = frame->rect.placement;
    FrameRectF placed = EvalPlacement(p, parentSize.x, parentSize.y);
    float width = Width(placed);
    float height = Height(placed);
    // A missing size is looked for in steps: the placement first, then the form, then a measure.
    // Each step fills just the axes still at 0, so a given width survives while the height is
    // measured.
    if (width == 0 || height == 0) {
        FramePoint form =
            IFrameFormSize(frame, {std::round(parentSize.x), std::round(parentSize.y)});
        width = width == 0 ? form.x : width;
        height = height == 0 ? form.y : height;
    }
    if (width == 0 || height == 0) {
        uint32_t id = frame->id;
        // The known axis limits the measure, which lets the height depend on the width; an unknown
        // axis gets the screen's size as its limit.
        FramePoint avail = {width ? width : TheRectState().width,
                            height ? height : TheRectState().height};
        FramePoint measured = FrameMeasure(id, avail);
        // Measuring delivers messages, and a handler may destroy the frame.
        if (!(frame = FrameFind(id)))
            return false;
        width = width == 0 ? measured.x : width;
        height = height == 0 ? measured.y : height;
    }
    // The minimum applies to sizes from any of the steps, a size given by the placement included.
    FramePoint minimum = FrameGetFormSize(frame->id);
    width = std::max(width, minimum.x);
    height = std::max(height, minimum.y);
    float x = 0;
    float y = 0;
    if (!(p.flags & FRAME_PLACE_FORM)) {
        x = placed.x1;
        y = placed.y1;
        // An upper anchor without a height marks the upper edge, so the frame must hang below it.
        // In a parent 300 high with b and d both 20, the edge is at 280, and a measured height of
        // 50 puts y at 230.
        if ((p.flags & FRAME_PLACE_UPPER) && Height(placed) == 0)
            y = placed.y1 - height;
    } else if (IFrameFormHasEntry(frame)) {
        FramePoint form = IFrameFormPosition(frame, {pc.x1, pc.y1}, parentSize, {width, height});
        x = form.x;
        // The form counts y downwards from the parent's upper edge, the rectangles upwards: parent
        // height 300, form y 20 and height 50 give 230.
        y = parentSize.y - form.y - height;
    }
    if ((frame->styles & FRAME_STYLE_POPUP) && (frame->styles & FRAME_STYLE_MODAL)) {
        // A modal popup is centred on the screen; its placement and its parent's offset affect its
        // position in no way.
        x = (TheRectState().width - width) / 2;
        y = (TheRectState().height - height) / 2;
        *out = {x, y, x + width, y + height};
        return true;
    }
    // The offset belongs to the parent and moves its children, which is why FrameSetOffset queues
    // the children.
    float left = parent->rect.offsetX + pc.x1 + x;
    float bottom = parent->rect.offsetY + pc.y1 + y;
    *out = Fix({left, bottom, left + width, bottom + height});
    return true;
}

void ShiftPopup(FrameRectF* r) {
    float w = TheRectState().width;
    float h = TheRectState().height;
    // Slides the popup back before cutting it: on a screen 1024 wide, 1000 to 1100 moves by -76 to
    // 924 to 1024. One wider than the screen is cut: -10 to 1100 moves to 0 to 1110 and ends as 0
    // to 1024.
    float dx = r->x1 < 0 ? -r->x1 : (r->x2 > w ? -(r->x2 - w) : 0);
    float dy = r->y1 < 0 ? -r->y1 : (r->y2 > h ? -(r->y2 - h) : 0);
    r->x1 = std::max(r->x1 + dx, 0.0f);
    r->x2 = std::min(r->x2 + dx, w);
    r->y1 = std::max(r->y1 + dy, 0.0f);
    r->y2 = std::min(r->y2 + dy, h);
}

// Applies a rectangle; false when the frame died on the way.
bool Apply(Frame* frame, FrameRectF r) {
    ASSERTMSG(r.x1 <= r.x2 && r.y1 <= r.y2, "MathRectIsValid(rect)");
    // Each message or state change below may destroy the frame, so the id is kept and the frame
    // found again after each such step.
    uint32_t id = frame->id;
    if (frame->styles & FRAME_STYLE_POPUP)
        ShiftPopup(&r);
    FrameRectPart& rp = frame->rect;
    bool unchanged = Near(r, rp.frame);
    bool frameSizeChanged = false;
    if (!unchanged) {
        frameSizeChanged = std::fabs(Width(r) - Width(rp.frame)) >= SAME ||
                           std::fabs(Height(r) - Height(rp.frame)) >= SAME;
        rp.frame = r;
    }
    // Tested against the area the parent allows, before the frame's own clip is known. The state
    // is changed just when the answer differs from the flag already held.
    FrameRectF area = IFrameClippingArea(frame);
    bool outside = !(r.x1 < area.x2 && area.x1 < r.x2 && r.y1 < area.y2 && area.y1 < r.y2);
    if (outside != bool(frame->state & FRAME_STATE_CLIPPED)) {
        FrameSetState(frame, outside ? FRAME_STATE_CLIPPED : 0, outside ? 0 : FRAME_STATE_CLIPPED,
                      0);
        if (!(frame = FrameFind(id)))
            return false;
    }
    FrameRectF insets = Insets(frame);
    if (!(frame = FrameFind(id)))
        return false;
    FrameRectPart& part = frame->rect;
    // Insets larger than the frame would invert the client rectangle; Fix makes it empty instead.
    FrameRectF client =
        Fix({r.x1 + insets.x1, r.y1 + insets.y1, r.x2 - insets.x2, r.y2 - insets.y2});
    bool clientChanged = !Near(client, part.client);
    bool clientSizeChanged = false;
    if (clientChanged) {
        clientSizeChanged = std::fabs(Width(client) - Width(part.client)) >= SAME ||
                            std::fabs(Height(client) - Height(part.client)) >= SAME;
        part.client = client;
    }
    // The clip passed on to children. A clipping or offset frame cuts it to its own client area, a
    // popup or overlay starts afresh from the screen, and other frames hand on their parent's. The
    // order matters: a popup with the clip style is still cut to its parent's clip.
    FrameRectF parentClip = frame->parent ? frame->parent->rect.clip : Screen();
    FrameRectF clip;
    if (!frame->parent)
        clip = Screen();
    else if ((frame->styles & FRAME_STYLE_CLIP) || (frame->state & FRAME_STATE_OFFSET))
        clip = Intersect(client, parentClip);
    else if (IFrameIsPopupOrOverlay(frame))
        clip = Screen();
    else
        clip = parentClip;
    clip = Fix(clip);
    bool clipChanged = !Near(clip, part.clip);
    if (clipChanged)
        part.clip = clip;
    // The frame element is 0 when the frame's size changed, else 1. The client element is 2 for a
    // changed size, 3 when just the position or the clip changed, and 1 when nothing did.
    const uint32_t frameElement = frameSizeChanged ? 0 : 1;
    const uint32_t clientElement = clientSizeChanged ? 2 : (clientChanged || clipChanged ? 3 : 1);
    IFrameContentRectChanged(frame, frameElement);
    // A re-bind right after a re-bind would find every model where the first put it.
    if (frameElement == 0 || clientElement == 2)
        IFrameContentRectChanged(frame, clientElement);
    // Children take their position and clip from this frame, so a change of either makes their
    // rectangles stale.
    if (clientChanged || clipChanged)
        QueueChildren(frame);
    if (clientSizeChanged || (frame->state & FRAME_STATE_LAYOUT)) {
        // Cleared before the message, so that a layout asked for by the handler itself is kept for
        // another round.
        frame->state &= ~FRAME_STATE_LAYOUT;
        // The last member is the frame's rectangle seen from the client's corner: with insets of 5
        // on the left and below, it starts at -5, -5.
        FrameLayoutMsg msg = {
            Width(part.client),
            Height(part.client),
            {r.x1 - client.x1, r.y1 - client.y1, r.x2 - client.x1, r.y2 - client.y1}};
        IFrameDeliver(frame, FRAME_MSG_LAYOUT, &msg, nullptr);
        if (!(frame = FrameFind(id)))
            return false;
    }
    // A frame not yet marked placed goes on even when its rectangle is unchanged, so the first
    // placement is reported too.
    if (unchanged && (frame->state & FRAME_STATE_PLACED))
        return true;
    if (frame->parent) {
        FrameRectF pc = frame->parent->rect.client;
        FrameRectF fr = frame->rect.frame;
        FrameAfterLayoutMsg msg = {fr.x1 - pc.x1, fr.y1 - pc.y1, Width(fr),
                                   Height(fr),    Width(pc),     Height(pc)};
        IFrameDeliver(frame, FRAME_MSG_AFTER_LAYOUT, &msg, nullptr);
        if (!FrameIsValid(id))
            return false;
    }
    return true;
}

void ReplaceTree(Frame* frame) {
    // Without the placed flag, a child taken from the queue before its parent is placed gets
    // skipped. The parent is queued ahead of its children, and the zeroed rectangles make the new
    // ones count as changed.
    frame->state &= ~FRAME_STATE_PLACED;
    frame->rect.client = frame->rect.clip = frame->rect.frame = FrameRectF{};
    IFrameQueuePlace(frame, false);
    for (Frame* child : frame->children)
        ReplaceTree(child);
}

// Taken from the placement, not from the last computed rectangle. A measured axis comes back as 0,
// so callers that store the size again keep it measured.
FramePoint CurrentSize(const Frame* frame) {
    FrameRectF pc = ParentClient(frame);
    FrameRectF placed = EvalPlacement(frame->rect.placement, Width(pc), Height(pc));
    return {Width(placed), Height(placed)};
}

// True when placing the frame again would compute what it has: a placed frame given its own
// placement back, whose size needs no measure.
bool SamePlacement(const Frame* frame, const FramePlacement& placement) {
    if (!(frame->state & FRAME_STATE_PLACED) ||
        std::memcmp(&frame->rect.placement, &placement, sizeof(FramePlacement)) != 0)
        return false;
    const FramePoint size = CurrentSize(frame);
    // A measured frame may need a new size under the same placement, so a zero axis counts as
    // different.
    return size.x != 0 && size.y != 0;
}

void SetPlacement(Frame* frame, const FramePlacement& placement) {
    // The rectangles keep their old values until the next placement pass; callers cannot read the
    // new ones straight away.
    frame->rect.placement = placement;
    IFrameQueuePlace(frame, false);
}

// Sets the size of one axis, keeping its anchor.
void SizeAxis(bool lo, bool hi, float* a, float* c, float size) {
    if (size < 0)
        size = 1;
    // A stretched axis takes its size from the parent, so there is nothing to set.
    if (lo && hi)
        return;
    if (lo) {
        *c = *a + size;
    } else if (hi) {
        *a = *c + size;
    } else {
        // Keeps the offset from the parent's middle: a 20 and c 30 have their centre 5 to the
        // right, and a size of 80 gives 35 and 45, still 5 to the right.
        float half = (*c - *a) / 2;
        *a = size / 2 - half;
        *c = size / 2 + half;
    }
}

} // namespace

float FrameGetPixelSize() {
    return TheRectState().pixel;
}

float FrameSnapToPixel(float value) {
    float p = TheRectState().pixel;
    // Rounds up, but forgives a hundredth of a pixel of float error: with p at 0.5, 10.004 is
    // 20.008 pixels and stays at 10, while 10.1 goes up to 10.5.
    return std::ceil(value / p - 0.01f) * p;
}

FramePoint FrameSnapPoint(FramePoint point) {
    float p = TheRectState().pixel;
    return {std::round(point.x / p) * p, std::round(point.y / p) * p};
}

FramePoint FrameSnapPointToPixel(FramePoint point) {
    return FrameSnapPoint(point);
}

FrameRectF IFrameSnapOut(FrameRectF r) {
    // Grows the rectangle to whole pixels so that partly covered ones are included, with the same
    // tolerance: for p of 1, 10.5 to 20.5 becomes 10 to 21, but 10.995 to 20.005 becomes 11 to 20.
    float p = TheRectState().pixel;
    return {std::floor(r.x1 / p + 0.01f) * p, std::floor(r.y1 / p + 0.01f) * p,
            std::ceil(r.x2 / p - 0.01f) * p, std::ceil(r.y2 / p - 0.01f) * p};
}

bool IFrameIsPopupOrOverlay(const Frame* frame) {
    return frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY);
}

FrameRectF IFrameClippingArea(const Frame* frame) {
    if (!frame->parent || IFrameIsPopupOrOverlay(frame))
        return Screen();
    const FrameRectPart& parent = frame->parent->rect;
    // The snapped clip is cached on the parent and shared by its children. It is computed again
    // when the clip's bytes or the pixel size differ from those it was made from, so no other code
    // has to reset it.
    if (parent.snappedPixel != TheRectState().pixel ||
        std::memcmp(&parent.snappedFrom, &parent.clip, sizeof(FrameRectF)) != 0) {
        parent.snappedClip = IFrameSnapOut(parent.clip);
        parent.snappedFrom = parent.clip;
        parent.snappedPixel = TheRectState().pixel;
    }
    return parent.snappedClip;
}

void FrameSetScreenSize(uint32_t pixelWidth, uint32_t pixelHeight) {
    RectState& state = TheRectState();
    float w = float(pixelWidth);
    float h = float(pixelHeight);
    float s = FrameGetFontScale();
    if (pixelWidth < 792 || pixelHeight < 536) {
        // A small screen is enlarged evenly until both sides reach the minimum: 396 by 536 gives k
        // 0.5 and counts as 792 by 1072. A zero size gives k 0 and is left alone, which avoids
        // dividing by it.
        float k = std::min(h / 536.0f, w / 792.0f);
        if (k > 0) {
            w /= k;
            h /= k;
        }
    } else if (double(pixelWidth) * pixelWidth + double(pixelHeight) * pixelHeight < 1638400.0) {
        s *= 0.9f;
    }
    // A content-made scale of 0 would divide by zero: keep one unit a pixel.
    state.pixel = s > 0 ? 1 / s : 1;
    state.width = w * state.pixel;
    state.height = h * state.pixel;
    // The new unit sizes are already stored when handlers run. A change of scale alone comes
    // through here with the same pixel counts and is not broadcast.
    if (pixelWidth != state.pixelWidth || pixelHeight != state.pixelHeight) {
        state.pixelWidth = pixelWidth;
        state.pixelHeight = pixelHeight;
        IFrameBroadcast(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
    }
}

void IFrameReplaceAll() {
    if (Frame* root = FrameGetRoot()) {
        ReplaceTree(root);
        TheRectState().replacing = true;
    }
}

void IFrameResetGeometry() {
    // The frames outlive the heap. One left with its pending mark would be turned away by
    // DeferSizeNotice from then on, so the marks go first.
    for (const std::pair<uint32_t, uint32_t>& entry : TheRectState().sizeNotices) {
        if (Frame* frame = FrameFind(entry.second))
            frame->rect.sizeNoticePending = false;
    }
    TheRectState() = RectState();
}

void IFrameQueuePlace(Frame* frame, bool layout) {
    TheRectState().queue.Push(frame, &frame->rect.queued, &frame->rect.queuePos);
    // The layout flag makes Apply send the layout message even if the client size turns out the
    // same.
    if (layout)
        frame->state |= FRAME_STATE_LAYOUT;
}

void IFrameUnqueuePlace(Frame* frame) {
    TheRectState().queue.Remove(&frame->rect.queued, &frame->rect.queuePos);
}

namespace {

// A burst of child changes between two placement passes (a roster filled, a page built)
// would otherwise walk every ancestor once per child: the parent's own notice waits, once,
// until the pass, which tells it before placing anything.
void DeferSizeNotice(Frame* frame) {
    if (frame->rect.sizeNoticePending)
        return;
    frame->rect.sizeNoticePending = true;
    ++TheRectState().sizeNoticesLive;
    // The root has depth 0. Pairs compare by depth first, so the heap's top is the deepest waiting
    // frame.
    uint32_t depth = 0;
    for (const Frame* up = frame->parent; up; up = up->parent)
        ++depth;
    std::vector<std::pair<uint32_t, uint32_t>>& heap = TheRectState().sizeNotices;
    heap.push_back({depth, frame->id});
    std::push_heap(heap.begin(), heap.end());
}

// True when some frame was told.
bool FlushSizeNotices() {
    std::vector<std::pair<uint32_t, uint32_t>>& heap = TheRectState().sizeNotices;
    bool told = false;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end());
        const uint32_t id = heap.back().second;
        heap.pop_back();
        // A frame destroyed while waiting, or a new one under its reused id, is not told.
        Frame* frame = FrameFind(id);
        // The pending mark decides, not the entry. If an id has two entries after a drop and a new
        // notice, the first one tells the frame and the second finds the mark gone.
        if (!frame || !frame->rect.sizeNoticePending)
            continue;
        // Cleared before the call so that the frame can be queued again. The call may also add the
        // parent's notice, which is less deep and is taken by a later turn of this loop.
        frame->rect.sizeNoticePending = false;
        --TheRectState().sizeNoticesLive;
        FrameNotifySizeChanged(id);
        told = true;
    }
    return told;
}

} // namespace

size_t IFrameSizeNoticeEntries() {
    return TheRectState().sizeNotices.size();
}

void IFrameDropSizeNotice(Frame* frame) {
    if (!frame->rect.sizeNoticePending)
        return;
    // The mark is cleared before the sweep below, so this frame's own entry already counts as dead
    // there.
    frame->rect.sizeNoticePending = false;
    RectState& state = TheRectState();
    --state.sizeNoticesLive;
    // Without passes (a window that does not render) frames made and destroyed would leave
    // their entries for ever: the dead go once they are most of the heap.
    std::vector<std::pair<uint32_t, uint32_t>>& heap = state.sizeNotices;
    // With 10 live notices the sweep waits for 84 entries. The fixed 64 keeps small heaps from
    // being swept at each destroyed frame.
    if (heap.size() < 2 * state.sizeNoticesLive + 64)
        return;
    heap.erase(std::remove_if(heap.begin(), heap.end(),
                              [](const std::pair<uint32_t, uint32_t>& entry) {
                                  const Frame* f = FrameFind(entry.second);
                                  return !f || !f->rect.sizeNoticePending;
                              }),
               heap.end());
    // Removing entries from the middle breaks the heap order that push and pop depend on.
    std::make_heap(heap.begin(), heap.end());
}

// The two styles are independent. One passes the size change on to the parent as a deferred
// notice; the other queues the parent at once with a forced layout.
void IFrameParentEffects(Frame* frame) {
    Frame* parent = frame->parent;
    if (!parent)
        return;
    if (frame->styles & FRAME_STYLE_PARENT_SIZE)
        DeferSizeNotice(parent);
    if (frame->styles & FRAME_STYLE_PARENT_LAYOUT)
        IFrameQueuePlace(parent, true);
}

namespace {

bool AncestorQueued(const Frame* frame) {
    for (const Frame* up = frame->parent; up; up = up->parent)
        if (up->rect.queued)
            return true;
    return false;
}

} // namespace

void IFramePlacementPass() {
    RectState& state = TheRectState();
    // Cleared first: a hit test made by a handler of this pass must not start another.
    state.replacing = false;
    FlushSizeNotices();
    // Frames placed may change sizes again: their parents are told, and placed, in this pass.
    while (!state.queue.Empty() || FlushSizeNotices()) {
        if (state.queue.Empty())
            continue;
        Frame* frame = state.queue.Front();
        IFrameUnqueuePlace(frame);
        // Dropped rather than kept waiting: placing the parent queues its children again once its
        // client or clip rectangle changes.
        if (frame->parent && !(frame->parent->state & FRAME_STATE_PLACED))
            continue;
        // A frame whose ancestor still waits would be placed against a stale parent and again
        // after it: it waits behind the ancestor instead, so each frame is placed once.
        if (AncestorQueued(frame)) {
            IFrameQueuePlace(frame, false);
            continue;
        }
        uint32_t id = frame->id;
        FrameRectF target;
        // Both steps run handlers. A frame that dies is simply left, and the pass goes on with the
        // next one.
        if (!Target(frame, &target) || !(frame = FrameFind(id)))
            continue;
        if (!Apply(frame, target) || !(frame = FrameFind(id)))
            continue;
        // The rules need the finished client size, so they run after Apply. The placed mark comes
        // last, because Apply reads it to recognise a first placement.
        IFrameRunRules(frame, Width(frame->rect.client), Height(frame->rect.client));
        if ((frame = FrameFind(id)) != nullptr)
            frame->state |= FRAME_STATE_PLACED;
    }
}

void IFramePlaceReplaced() {
    // Places early just when the rectangles were zeroed; ordinary queued changes wait for the
    // render step's own pass.
    if (TheRectState().replacing)
        IFramePlacementPass();
}

uint32_t IFrameHitTest(Frame* frame, FramePoint point) {
    FrameRectF area = IFrameClippingArea(frame);
    // The lower and left bounds belong to the area, the upper and right ones do not, so a point on
    // a shared edge hits one neighbour.
    if (point.x < area.x1 || point.x >= area.x2 || point.y < area.y1 || point.y >= area.y2)
        return 0;
    uint32_t id = frame->id;
    const FrameRectF fr = frame->rect.frame;
    // Starts as 1 inside the frame and 0 outside, and the handlers may replace it. The client is
    // asked just when the result is still 1, so an answer from the frame message stands.
    uint32_t result = point.x >= fr.x1 && point.x < fr.x2 && point.y >= fr.y1 && point.y < fr.y2;
    FrameHitTestMsg frameMsg = {point.x - fr.x1, point.y - fr.y1, Width(fr), Height(fr), &result};
    IFrameDeliver(frame, FRAME_MSG_HIT_FRAME, &frameMsg, nullptr);
    if (result != 1 || !(frame = FrameFind(id)))
        return result;
    const FrameRectF cr = frame->rect.client;
    FrameHitTestMsg clientMsg = {point.x - cr.x1, point.y - cr.y1, Width(cr), Height(cr), &result};
    IFrameDeliver(frame, FRAME_MSG_HIT_CLIENT, &clientMsg, nullptr);
    return result;
}

// Maps a point relative to the client's corner to -1 to 1 on each axis: in a client 200 wide, x 50
// becomes -0.5.
FramePoint IFrameToView(const Frame* frame, FramePoint point) {
    const FrameRectF& c = frame->rect.client;
    float w = Width(c);
    float h = Height(c);
    // An empty client rectangle has no view: its centre stands for every point.
    return {w > 0 ? 2 * point.x / w - 1 : 0, h > 0 ? 2 * point.y / h - 1 : 0};
}

FramePoint FrameMapNormalizedPoint(uint32_t frameId, FramePoint point) {
    const FrameRectF& c = FrameLookupId(frameId)->rect.client;
    // The inverse of IFrameToView for a client that is not empty: -0.5 in a width of 200 gives
    // 0.25 * 200 = 50.
    return {(point.x + 1) / 2 * Width(c), (point.y + 1) / 2 * Height(c)};
}

FramePoint FrameDenormalizePoint(uint32_t frameId, FramePoint point) {
    return FrameMapNormalizedPoint(frameId, point);
}

void FrameSetRect(uint32_t frameId, FramePoint pos, FramePoint size) {
    // The far edges are stored, not the size. A zero size makes both edges of the axis equal,
    // which Target takes as a size to be found by form or measure.
    SetPlacement(FrameLookupId(frameId), {6, pos.x, pos.y, pos.x + size.x, pos.y + size.y});
}

namespace {

// One axis of an anchored rectangle: the distances a (near edge) and c (far edge).
void AnchorAxis(bool lo, bool hi, float pos, float size, float parent, float* a, float* c) {
    // The inverse of Axis. In a parent of 100, position 60 with size 30 is stored as 60 and 10 for
    // both flags, 40 and 10 for hi, 60 and 90 for lo, and -10 and 40 for neither; Axis turns each
    // back into 60 to 90.
    if (lo && hi) {
        *a = pos;
        *c = parent - pos - size;
    } else if (hi) {
        *a = parent - pos;
        *c = parent - pos - size;
    } else if (lo) {
        *a = pos;
        *c = pos + size;
    } else {
        *a = parent / 2 - pos;
        *c = pos + size - parent / 2;
    }
}

} // namespace

void FrameSetAnchoredRect(uint32_t frameId, FramePoint pos, FramePoint size, uint32_t flags) {
    Frame* frame = FrameLookupId(frameId);
    // The distances are worked out from the parent's present client rectangle. If the parent
    // changes later, the flags decide which edges the frame follows.
    FrameRectF pc = ParentClient(frame);
    FramePlacement p = {flags, 0, 0, 0, 0};
    AnchorAxis(flags & FRAME_PLACE_LEFT, flags & FRAME_PLACE_RIGHT, pos.x, size.x, Width(pc), &p.a,
               &p.c);
    AnchorAxis(flags & FRAME_PLACE_LOWER, flags & FRAME_PLACE_UPPER, pos.y, size.y, Height(pc),
               &p.b, &p.d);
    // Layouts anchor every child at each pass: one left where it is is not placed again.
    if (!SamePlacement(frame, p))
        SetPlacement(frame, p);
}

void FrameSetPos(uint32_t frameId, FramePoint pos) {
    Frame* frame = FrameLookupId(frameId);
    // The old size is read through the old flags before they are replaced; an axis that stretched
    // with its parent becomes a fixed size here.
    FramePoint size = CurrentSize(frame);
    SetPlacement(frame, {6, pos.x, pos.y, pos.x + size.x, pos.y + size.y});
}

void IFrameSetPosFromTopRecord(Frame* frame, FramePoint pos, FramePoint size) {
    // pos.y is the distance from the parent's upper edge to the frame's. The lower edge lies
    // further down, so b is the larger distance: y 20 and height 50 store b 70 and d 20.
    SetPlacement(frame, {0x12, pos.x, pos.y + size.y, pos.x + size.x, pos.y});
}

void FrameSetPosFromTop(uint32_t frameId, FramePoint pos) {
    Frame* frame = FrameLookupId(frameId);
    IFrameSetPosFromTopRecord(frame, pos, CurrentSize(frame));
}

void FrameSetWidth(uint32_t frameId, float width) {
    Frame* frame = FrameLookupId(frameId);
    // Edits the stored placement in place, so the anchor flags and the other axis survive, unlike
    // the position setters, which write a whole new placement.
    FramePlacement& p = frame->rect.placement;
    SizeAxis(p.flags & FRAME_PLACE_LEFT, p.flags & FRAME_PLACE_RIGHT, &p.a, &p.c, width);
    IFrameQueuePlace(frame, false);
}

void FrameSetHeight(uint32_t frameId, float height) {
    Frame* frame = FrameLookupId(frameId);
    FramePlacement& p = frame->rect.placement;
    SizeAxis(p.flags & FRAME_PLACE_LOWER, p.flags & FRAME_PLACE_UPPER, &p.b, &p.d, height);
    IFrameQueuePlace(frame, false);
}

void FrameSetSize(uint32_t frameId, FramePoint size) {
    FrameSetWidth(frameId, size.x);
    FrameSetHeight(frameId, size.y);
}

void FrameSetPlacement(uint32_t frameId, const FramePlacement* placement) {
    ASSERTMSG(placement, "position");
    SetPlacement(FrameLookupId(frameId), *placement);
}

void FrameGetPlacement(uint32_t frameId, FramePlacement* placement) {
    ASSERTMSG(placement, "position");
    *placement = FrameLookupId(frameId)->rect.placement;
}

void FrameSetFixedSize(uint32_t frameId, FrameSize16 size) {
    Frame* frame = FrameLookupId(frameId);
    FrameSize16& fixed = frame->rect.fixedSize;
    // Setting the same size again must not queue a placement, which would run the frame's handlers
    // for nothing.
    if (fixed.width == size.width && fixed.height == size.height)
        return;
    fixed = size;
    IFrameQueuePlace(frame, false);
}

void FrameSetMaxResizeSize(uint32_t frameId, FrameSize16 size) {
    Frame* frame = FrameLookupId(frameId);
    FrameSize16& max = frame->rect.maxSize;
    if (max.width == size.width && max.height == size.height)
        return;
    max = size;
    IFrameQueuePlace(frame, false);
}

void FrameSetMaxSize(uint32_t frameId, FrameSize16 size) {
    FrameSetMaxResizeSize(frameId, size);
}

void FrameSetOffset(uint32_t frameId, FramePoint offset) {
    Frame* frame = FrameLookupId(frameId);
    // Offsets are held as whole units in 16 bits: 12.6 becomes 13, and values must fit that range.
    int16_t x = int16_t(std::lround(offset.x));
    int16_t y = int16_t(std::lround(offset.y));
    FrameRectPart& rp = frame->rect;
    if ((frame->state & FRAME_STATE_OFFSET) && rp.offsetX == x && rp.offsetY == y)
        return;
    rp.offsetX = x;
    rp.offsetY = y;
    // The first offset, even one of 0, also changes the frame's own clip, as Apply now cuts it to
    // the client area; that is why the frame itself is queued too. Later offsets just move the
    // children.
    if (!(frame->state & FRAME_STATE_OFFSET)) {
        FrameSetState(frame, FRAME_STATE_OFFSET, 0, 0);
        if (!(frame = FrameFind(frameId)))
            return;
        IFrameQueuePlace(frame, false);
    }
    QueueChildren(frame);
}

void FrameInvalidateLayout(uint32_t frameId) {
    IFrameQueuePlace(FrameLookupId(frameId), true);
}

void FrameNotifySizeChanged(uint32_t frameId) {
    Frame* frame = FrameLookupId(frameId);
    IFrameParentEffects(frame);
    if (!(frame = FrameFind(frameId)))
        return;
    IFrameNotify(frame, FRAME_NOTIFY_SIZE, 0, 0);
    if (!(frame = FrameFind(frameId)))
        return;
    FrameRectF pc = ParentClient(frame);
    FrameRectF placed = EvalPlacement(frame->rect.placement, Width(pc), Height(pc));
    FramePoint form = IFrameFormSize(frame, {Width(pc), Height(pc)});
    // The frame itself is placed again just when an axis has no size from placement or form, and
    // so depends on the measure that may have changed.
    if ((Width(placed) == 0 && form.x == 0) || (Height(placed) == 0 && form.y == 0))
        IFrameQueuePlace(frame, false);
}

void FrameGetRect(uint32_t frameId, FramePoint* pos, FramePoint* size, FramePoint* parentSize,
                  uint32_t* flags) {
    // Id 0 stands for the root. Without a root the outputs stay untouched, so callers should set
    // them beforehand. The values are those of the last placement.
    Frame* frame = frameId ? FrameLookup(frameId) : FrameGetRoot();
    if (!frame)
        return;
    FrameRectF pc = ParentClient(frame);
    const FrameRectF& fr = frame->rect.frame;
    if (pos)
        *pos = {fr.x1 - pc.x1, fr.y1 - pc.y1};
    if (size)
        *size = {Width(fr), Height(fr)};
    if (parentSize)
        *parentSize = {Width(pc), Height(pc)};
    if (flags)
        *flags = frame->rect.placement.flags;
}

FrameRectF FrameGetScreenRect(uint32_t frameId) {
    return FrameLookupId(frameId)->rect.frame;
}

FramePoint FrameGetScreenSize() {
    return {TheRectState().width, TheRectState().height};
}

void FrameGetRootSize(FramePoint* size) {
    *size = FrameGetScreenSize();
}

FrameRectF FrameGetClipRect(uint32_t frameId) {
    return FrameLookupId(frameId)->rect.clip;
}

FrameRectF FrameGetNonClientInsets(uint32_t frameId) {
    return Insets(FrameLookupId(frameId));
}

FramePoint FrameGetFormSize(uint32_t frameId) {
    Frame* frame = FrameLookupId(frameId);
    FramePoint form = IFrameFormFixedSize(frame);
    const FrameSize16& fixed = frame->rect.fixedSize;
    // Decided per axis: a fixed width of 120 with height 0 takes 120 and the form's height.
    return {fixed.width ? float(fixed.width) : form.x, fixed.height ? float(fixed.height) : form.y};
}

FramePoint FrameMeasure(uint32_t frameId, FramePoint avail) {
    FramePoint form = FrameGetFormSize(frameId);
    Frame* frame = FrameLookup(frameId);
    // A limit of 0 or less means unlimited, replaced by a size large enough not to bind in
    // practice.
    if (avail.x <= 0)
        avail.x = 100000;
    if (avail.y <= 0)
        avail.y = 100000;
    avail.x = std::max(avail.x, form.x);
    avail.y = std::max(avail.y, form.y);
    FrameRectF insets = Insets(frame);
    if (!(frame = FrameFind(frameId)))
        return {0, 0};
    // Handlers, form and rules deal in client sizes, so the insets come off here and are added
    // back at the end: 200 with insets of 5 on each side offers 190, and a desired 100 returns as
    // 110.
    FramePoint inner = {std::max(avail.x - insets.x1 - insets.x2, 0.0f),
                        std::max(avail.y - insets.y1 - insets.y2, 0.0f)};
    FramePoint desired = {0, 0};
    FrameMeasureMsg msg = {inner.x, inner.y, &desired};
    IFrameDeliver(frame, FRAME_MSG_MEASURE, &msg, nullptr);
    if (!(frame = FrameFind(frameId)))
        return {0, 0};
    // An axis left at 0 counts as unanswered and goes on to the next source, the form and then the
    // rules. The form's size is held to the space offered; the content size of the rules is not.
    if (desired.x == 0 || desired.y == 0) {
        FramePoint formSize = IFrameFormSize(frame, inner);
        if (desired.x == 0)
            desired.x = std::min(formSize.x, inner.x);
        if (desired.y == 0)
            desired.y = std::min(formSize.y, inner.y);
    }
    if (desired.x == 0 || desired.y == 0) {
        FramePoint content = IFrameRulesContentSize(frame, inner.x, inner.y);
        if (!(frame = FrameFind(frameId)))
            return {0, 0};
        if (desired.x == 0)
            desired.x = content.x;
        if (desired.y == 0)
            desired.y = content.y;
    }
    return {desired.x + insets.x1 + insets.x2, desired.y + insets.y1 + insets.y2};
}

FramePoint FrameGetDesiredSize(uint32_t frameId) {
    return FrameMeasure(frameId, {0, 0});
}

FramePoint FrameGetNaturalSize(uint32_t frameId) {
    return FrameGetDesiredSize(frameId);
}

FramePoint FrameMapPoint(uint32_t srcId, FramePoint point, uint32_t dstId) {
    ASSERTMSG(srcId != dstId, "srcFrameId != dstFrameId");
    const Frame* src = srcId ? FrameLookup(srcId) : FrameGetRoot();
    const Frame* dst = dstId ? FrameLookup(dstId) : FrameGetRoot();
    // Goes through screen coordinates: with the source client at x 100 and the target's at 30,
    // point 5 becomes 75. Id 0 stands for the root.
    return {point.x + src->rect.client.x1 - dst->rect.client.x1,
            point.y + src->rect.client.y1 - dst->rect.client.y1};
}

void FrameSetScale(int32_t step) {
    TheRectState().scale = step;
    // The font scale must be selected first, because FrameSetScreenSize derives the pixel size
    // from it. The replacement comes last, as the rectangles were computed in the old units.
    FrameFontSelectScale(step);
    FrameSetScreenSize(TheRectState().pixelWidth, TheRectState().pixelHeight);
    IFrameReplaceAll();
}

void FrameSetUiScale(int32_t step) {
    FrameSetScale(step);
}

int32_t FrameGetScale() {
    return TheRectState().scale;
}

int32_t FrameGetUiScale() {
    return FrameGetScale();
}

uint32_t FrameIsScaleAutomatic() {
    return 0;
}

uint32_t FrameIsUiScaleAuto() {
    return FrameIsScaleAutomatic();
}

void FrameSetFontSet(uint32_t fontSet, uint32_t flags) {
    // Bit 0 skips switching the font set and placing the tree again; titles are still decoded and
    // frames still told. Bit 1 is handed on as the second message value, so flags 2 sends 1 and
    // flags 1 sends 0.
    if (!(flags & 1)) {
        TheRectState().fontSet = fontSet;
        FrameFontSelectSet(fontSet);
        FrameSetScreenSize(TheRectState().pixelWidth, TheRectState().pixelHeight);
        IFrameReplaceAll();
    }
    IFrameNcRedecodeTitles();
    uint32_t msg[2] = {fontSet, (flags >> 1) & 1};
    IFrameBroadcast(FRAME_MSG_FONT_SET, msg, nullptr);
}

void FrameSetLanguage(uint32_t language, uint32_t flags) {
    FrameSetFontSet(language, flags);
}

// Margins ------------------------------------------------------------------------------------

void FrameMarginsInset(float amount, uint32_t edgeFlags, FrameRectF* m) {
    ASSERTMSG(edgeFlags & EDGE_FLAGS, "marginsFlags & EDGE_FLAGS");
    // Each edge stops at the opposite one, so the margins never invert. Taking 70 from both sides
    // of 0 to 100 moves x1 to 70, and x2 then stops there too.
    if (edgeFlags & 1)
        m->y1 = std::min(m->y1 + amount, m->y2);
    if (edgeFlags & 4)
        m->x1 = std::min(m->x1 + amount, m->x2);
    if (edgeFlags & 8)
        m->x2 = std::max(m->x2 - amount, m->x1);
    if (edgeFlags & 0x10)
        m->y2 = std::max(m->y2 - amount, m->y1);
}

void FrameMarginsReserve(float amount, uint32_t edgeFlags, FrameRectF* m, FramePoint* occupied) {
    FrameRectF before = *m;
    FrameMarginsInset(amount, edgeFlags, m);
    // Counts what was really taken, not what was asked: 30 from margins just 20 wide adds 20.
    occupied->x += (m->x1 - before.x1) + (before.x2 - m->x2);
    occupied->y += (m->y1 - before.y1) + (before.y2 - m->y2);
}

namespace {

void MarginsCompute(uint32_t frameId, uint32_t f, FrameRectF* m, FrameMarginsParams* params) {
    ASSERTMSG(m, "margins");
    ASSERTMSG(m->x1 <= m->x2 && m->y1 <= m->y2, "MathRectIsValid(*margins)");
    ASSERTMSG(params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST,
              "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    // Bits 1, 2 and 4 treat inputWidth as the exact width, an upper limit or a lower limit; 8, 16
    // and 32 do the same for the height. With input 80 and a measure of 120, bit 2 gives 80 and
    // bit 4 gives 120. The full flags win over the mask.
    uint32_t mask = params->inputMask;
    FramePoint avail = {(mask & 1) ? params->inputWidth : Width(*m),
                        (mask & 8) ? params->inputHeight : Height(*m)};
    bool widthFixed = (f & FRAME_MARGINS_FULL_WIDTH) || (mask & 1);
    bool heightFixed = (f & FRAME_MARGINS_FULL_HEIGHT) || (mask & 8);
    FramePoint measured = {0, 0};
    // With both sizes known the measure is skipped, and with it the handlers it would run.
    if (!(widthFixed && heightFixed))
        measured = FrameMeasure(frameId, avail);
    float width = (f & FRAME_MARGINS_FULL_WIDTH) ? Width(*m)
                  : (mask & 1)                   ? params->inputWidth
                  : (mask & 2)                   ? std::min(params->inputWidth, measured.x)
                  : (mask & 4)                   ? std::max(params->inputWidth, measured.x)
                                                 : measured.x;
    float height = (f & FRAME_MARGINS_FULL_HEIGHT) ? Height(*m)
                   : (mask & 8)                    ? params->inputHeight
                   : (mask & 16)                   ? std::min(params->inputHeight, measured.y)
                   : (mask & 32)                   ? std::max(params->inputHeight, measured.y)
                                                   : measured.y;
    float x = 0;
    float y = 0;
    // Full and left are tested first and so win when several flags are set. Centring 40 in 10 to
    // 110 gives 10 + 0.5 * 60 = 40.
    if (f & (FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_LEFT))
        x = m->x1;
    else if (f & FRAME_MARGINS_RIGHT)
        x = m->x2 - width;
    else if (f & FRAME_MARGINS_CENTRE)
        x = m->x1 + 0.5f * (m->x2 - m->x1 - width);
    else
        FATAL("No horizontal placement flags were specified.");
    if (f & (FRAME_MARGINS_FULL_HEIGHT | FRAME_MARGINS_LOWER))
        y = m->y1;
    else if (f & FRAME_MARGINS_UPPER)
        y = m->y2 - height;
    else if (f & FRAME_MARGINS_CENTRE)
        y = m->y1 + 0.5f * (m->y2 - m->y1 - height);
    else
        FATAL("No vertical placement flags were specified.");
    params->x = x;
    params->y = y;
    params->width = width;
    params->height = height;
}

void MarginsConsume(uint32_t f, FrameRectF* m, float width, float height) {
    if (f & FRAME_MARGINS_TAKE_WIDTH) {
        // A full-width frame uses up the whole width, leaving an empty strip in the middle. A
        // centred one without an edge flag takes nothing. The edge bits go straight to
        // FrameMarginsInset, so the margin flags must keep the same values as its edge flags.
        if (f & FRAME_MARGINS_FULL_WIDTH)
            m->x1 = m->x2 = (m->x1 + m->x2) / 2;
        else if (const uint32_t edge = f & (FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT))
            FrameMarginsInset(width, edge, m);
    }
    if (f & FRAME_MARGINS_TAKE_HEIGHT) {
        if (f & FRAME_MARGINS_FULL_HEIGHT)
            m->y1 = m->y2 = (m->y1 + m->y2) / 2;
        else if (const uint32_t edge = f & (FRAME_MARGINS_LOWER | FRAME_MARGINS_UPPER))
            FrameMarginsInset(height, edge, m);
    }
}

} // namespace

void FramePlaceInMargins(uint32_t frameId, uint32_t flags, FrameRectF* margins,
                         FrameMarginsParams* params) {
    FrameMarginsParams local = {};
    FrameMarginsParams* p = params ? params : &local;
    // The results are left in the caller's params as well. The margins must be in the parent's
    // client coordinates, because the position is stored as distances from its left and lower
    // edges.
    MarginsCompute(frameId, flags, margins, p);
    FrameSetAnchoredRect(frameId, {p->x, p->y}, {p->width, p->height},
                         FRAME_PLACE_LEFT | FRAME_PLACE_LOWER);
    MarginsConsume(flags, margins, p->width, p->height);
}

void FrameMeasureInMargins(uint32_t frameId, uint32_t flags, FrameRectF* margins,
                           FramePoint* occupied, FrameMarginsParams* params) {
    ASSERTMSG(occupied, "occupiedDims");
    FrameMarginsParams local = {};
    FrameMarginsParams* p = params ? params : &local;
    MarginsCompute(frameId, flags, margins, p);
    MarginsConsume(flags, margins, p->width, p->height);
    // Sizes add up along a taken axis, and the largest counts on the other. Two frames of 40 by 20
    // and 60 by 30 that take width bring occupied from 0 to 100 by 30.
    occupied->x = (flags & FRAME_MARGINS_TAKE_WIDTH) ? occupied->x + p->width
                                                     : std::max(occupied->x, p->width);
    occupied->y = (flags & FRAME_MARGINS_TAKE_HEIGHT) ? occupied->y + p->height
                                                      : std::max(occupied->y, p->height);
}
