// The window placement handle of the window-layout customizing mode: an overlay over one
// movable window of its parent that the player drags, sizes or nudges. The handle moves the
// real window with it and stores the result in the window's preference; it never touches the
// window otherwise. A window without a size yet is followed every tick until it has one.
#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlplace.h"

namespace {

// Keeps an overlay frame and a sibling window in step, in either direction. FollowTarget copies
// the window's rectangle to the handle, OnAfterLayout pushes the handle's rectangle to the window,
// and StorePlacement writes the outcome to the preference. The waiting flag chooses between them:
// while it is set, ticks follow the window and layout pushes nothing back. UiCtlPlaceProc owns one
// PlaceHandle per frame, kept in the class slot from create to destroy. Coordinates have y growing
// upward.
constexpr uint32_t NO_CENTRE_STYLE = 0x800; // the window keeps its edges, never its centre
constexpr float SQUARE_HALF = 4;
// Compared with a sum of squares, so it stands for a distance of 8 units.
constexpr float APART_SQUARED = 64; // the handle is drawn apart from the window beyond this
constexpr uint32_t COLOR_FOCUSED = 0xFFFFFF00;
constexpr uint32_t COLOR_IDLE = 0xFFC8C8C8;
constexpr uint32_t PLACE_COLOR_HOVER = 0xFFFFFFFF;
constexpr uint32_t DASH_SOLID = 0xFFFFFFFF;
constexpr uint32_t DASH_APART = 0x0F0F0F0F;
constexpr uint32_t TITLE_FONT_FLAGS = 64;
constexpr uint32_t LAYER_OUTLINE = 0;
constexpr uint32_t LAYER_TITLE = 3;

// Where each sizing square sits on the rectangle, as fractions of its width and height.
struct SquareRow {
    uint32_t code;
    float fx;
    float fy;
};
constexpr SquareRow SQUARES[] = {
    {UI_HIT_PLACE_LEFT_TOP, 0, 1},     {UI_HIT_PLACE_RIGHT_TOP, 1, 1},
    {UI_HIT_PLACE_RIGHT_BOTTOM, 1, 0}, {UI_HIT_PLACE_LEFT_BOTTOM, 0, 0},
    {UI_HIT_PLACE_TOP, 0.5f, 1},       {UI_HIT_PLACE_RIGHT, 1, 0.5f},
    {UI_HIT_PLACE_BOTTOM, 0.5f, 0},    {UI_HIT_PLACE_LEFT, 0, 0.5f},
};

// Each square is 8 units wide and centred on its point, so part of it lies outside the rectangle.
// For 100 by 50, the right top square spans x 96 to 104 and y 46 to 54.
FrameRectF Square(const SquareRow& row, float width, float height) {
    const float x = row.fx * width;
    const float y = row.fy * height;
    return {x - SQUARE_HALF, y - SQUARE_HALF, x + SQUARE_HALF, y + SQUARE_HALF};
}

bool Contains(const FrameRectF& r, float x, float y) {
    return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

// Sizing by a left handle keeps the right edge, by a top handle the bottom edge.
bool KeepsRight(uint32_t code) {
    return code == UI_HIT_PLACE_LEFT_TOP || code == UI_HIT_PLACE_LEFT_BOTTOM ||
           code == UI_HIT_PLACE_LEFT;
}
bool KeepsBottom(uint32_t code) {
    return code == UI_HIT_PLACE_LEFT_TOP || code == UI_HIT_PLACE_RIGHT_TOP ||
           code == UI_HIT_PLACE_TOP;
}

// A frame's left lower corner and size in its parent's coordinates, with the parent's size.
struct Rect {
    FramePoint pos;
    FramePoint size;
    FramePoint parent;
};

// One axis of a recorded placement: the near and far coordinates within the parent.
void PlacedAxis(bool lo, bool hi, float a, float c, float parent, float* v1, float* v2) {
    // The two flags decide what a and c mean. In a parent of 100: with both, 10 and 20 are margins
    // and give 10 to 80; with lo alone, 10 and 40 are taken as they are; with hi alone, 30 and 10
    // count back from the far edge and give 70 to 90; with neither, 20 and 20 reach out from the
    // middle and give 30 to 70. The last step keeps the near value from passing the far one, so a
    // size does not turn negative.
    if (lo && hi) {
        *v1 = a, *v2 = std::max(a, parent - c);
    } else if (lo) {
        *v1 = a, *v2 = c;
    } else if (hi) {
        *v1 = parent - a, *v2 = parent - c;
    } else {
        *v1 = parent / 2 - a, *v2 = parent / 2 + c;
    }
    *v1 = std::min(*v1, *v2);
}

// Where a frame will be: placements are applied only by the next render step, and a window
// moved this tick must not be followed back to where it was.
Rect RectOf(uint32_t frameId) {
    Rect r = {};
    // The parent's size comes from here in every case; position and size are replaced below when
    // the placement can be worked out by axis.
    FrameGetRect(frameId, &r.pos, &r.size, &r.parent, nullptr);
    FramePlacement p = {};
    FrameGetPlacement(frameId, &p);
    // A placement with the form flag is not resolved by axis, so the current rectangle is
    // returned.
    if (p.flags & FRAME_PLACE_FORM)
        return r;
    FrameRectF v = {};
    PlacedAxis(p.flags & FRAME_PLACE_LEFT, p.flags & FRAME_PLACE_RIGHT, p.a, p.c, r.parent.x, &v.x1,
               &v.x2);
    PlacedAxis(p.flags & FRAME_PLACE_LOWER, p.flags & FRAME_PLACE_UPPER, p.b, p.d, r.parent.y,
               &v.y1, &v.y2);
    r.pos = {v.x1, v.y1};
    r.size = {v.x2 - v.x1, v.y2 - v.y1};
    return r;
}

// Places a frame at pos with the edges it lies nearest to in its parent.
void PlaceAnchored(uint32_t frameId, FramePoint pos, FramePoint size, FramePoint parent,
                   bool noCentre) {
    const float p[2] = {pos.x, pos.y};
    const float s[2] = {size.x, size.y};
    const float c[2] = {parent.x, parent.y};
    FrameSetAnchoredRect(frameId, pos, size, UiRectGetAnchorFlags(p, s, c, noCentre));
}

// The window is found by child code under the shared parent at each use. No frame id of it is
// kept, so a window that is destroyed or made again leaves nothing stale here.
class PlaceHandle {
public:
    void OnCreate(uint32_t frameId, const UiCtlPlaceParams* params) {
        m_frameId = frameId;
        m_targetCode = params->targetCode;
        m_windowPref = params->windowPref;
        // Taken before anything moves; a later press on the handle restores this record.
        PrefGetWindow(m_windowPref, &m_created);
        // Either places the handle on the window at once or starts waiting on ticks.
        FollowTarget();
        FrameRegisterMsg(m_frameId, PREF_MSG_WINDOW_CHANGED);
        FrameRegisterMsg(m_frameId, UI_PLACE_MSG_LEAVE);
        FrameRegisterMsg(m_frameId, UI_PLACE_MSG_SHOW);
    }
    // True when the frame is gone.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out);

private:
    uint32_t Target() const { return FrameGetChild(FrameGetParent(m_frameId), m_targetCode); }
    bool NoCentre(uint32_t target) const { return FrameTestStyles(target, NO_CENTRE_STYLE) != 0; }

    void SetWaiting(bool waiting) {
        // Acting just on a change keeps the tick registration paired with the flag, which the
        // assertion in the tick case relies on.
        if (waiting == m_waitingForClientPosition)
            return;
        m_waitingForClientPosition = waiting;
        if (waiting)
            FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        else
            FrameUnregisterMsg(m_frameId, FRAME_MSG_TICK);
    }
    void FollowTarget() {
        const uint32_t target = Target();
        if (!target) {
            SetWaiting(true);
            return;
        }
        const Rect r = RectOf(target);
        // A zero on either axis counts as no size yet.
        if (r.size.x == 0 || r.size.y == 0) {
            SetWaiting(true);
            return;
        }
        // The handle is anchored by the window's own centre rule, so both behave alike when the
        // parent is resized.
        PlaceAnchored(m_frameId, r.pos, r.size, r.parent, NoCentre(target));
        SetWaiting(false);
    }
    void StorePlacement(uint32_t target) {
        // Reads the recorded placement, not the drawn rectangle, so a move made just before this
        // call is included.
        FramePlacement placement = {};
        FrameGetPlacement(target, &placement);
        PrefWindow record = {};
        PrefBuildWindow(m_windowPref, placement, &record);
        PrefSetWindow(m_windowPref, record);
    }

    void OnHitTest(const FrameHitTestMsg* msg) const {
        // The squares come before the body because they overlap it: in a 100 by 50 handle, the
        // point (98, 48) sizes by the right top corner and does not move. Corners come first in
        // the table and win where squares overlap on a small handle.
        for (const SquareRow& row : SQUARES) {
            if (Contains(Square(row, msg->width, msg->height), msg->x, msg->y)) {
                *msg->result = row.code;
                return;
            }
        }
        if (msg->x >= 0 && msg->x < msg->width && msg->y >= 0 && msg->y < msg->height)
            *msg->result = UI_HIT_MOVE;
    }
    void OnNonClient(const FrameNonClientMsg* msg) {
        if (Target()) {
            if (msg->track)
                FrameSetFocus(m_frameId);
            // A press on the handle returns the window to where it was when the handle was
            // made, keeping whether it is shown now.
            if ((msg->flags & 1) && msg->track == UI_HIT_MOVE) {
                // Read before the old record is put back, so that it tells the present state and
                // not the restored one.
                const bool visible = PrefGetWindowVisible(m_windowPref);
                PrefSetWindow(m_windowPref, m_created);
                PrefSetWindowVisible(m_windowPref, visible);
            }
        }
        if (!FrameIsValid(m_frameId))
            return;
        // Besides colouring the outline, this code tells OnAfterLayout which edges to hold while
        // sizing.
        m_hover = msg->track;
        FrameInvalidateLayers(m_frameId, 1u << LAYER_OUTLINE);
    }
    void OnAfterLayout() {
        const uint32_t target = Target();
        // While waiting, the handle's rectangle may be out of date, and pushing it would move the
        // window back.
        if (m_waitingForClientPosition || !target)
            return;
        const Rect handle = RectOf(m_frameId);
        // The window has the last word on its size for the space offered. An axis it measures as 0
        // takes the handle's size instead.
        FramePoint size = FrameMeasure(target, handle.size);
        if (size.x == 0)
            size.x = handle.size.x;
        if (size.y == 0)
            size.y = handle.size.y;
        // The window may end up smaller than the handle, so the edge opposite the grip is held.
        // With a handle at x 100, 80 wide, and a window 60 wide, a left grip gives 120 and keeps
        // the right edge at 180. Vertically the top edge is held unless a top grip is in use,
        // which holds the bottom.
        const FramePoint pos = {
            KeepsRight(m_hover) ? handle.pos.x + handle.size.x - size.x : handle.pos.x,
            KeepsBottom(m_hover) ? handle.pos.y : handle.pos.y + handle.size.y - size.y};
        PlaceAnchored(target, pos, size, RectOf(target).parent, NoCentre(target));
        FrameInvalidateLayers(m_frameId, 1u << LAYER_OUTLINE);
    }
    bool OnKeyDown(const FrameKeyMsg* msg) {
        // One key press moves by one pixel expressed in frame units. Down is negative because y
        // grows upward.
        const float px = FrameGetPixelSize();
        FramePoint step = {0, 0};
        switch (msg->key) {
        case CTL_KEY_DOWN:
            step.y = -px;
            break;
        case CTL_KEY_LEFT:
            step.x = -px;
            break;
        case CTL_KEY_RIGHT:
            step.x = px;
            break;
        case CTL_KEY_UP:
            step.y = px;
            break;
        default:
            return false;
        }
        const uint32_t target = Target();
        // The arrow key is still used up when there is no window to move.
        if (!target)
            return true;
        // Window and handle are each moved by the step from their own rectangle, so a difference
        // between them survives. RectOf sees moves not yet rendered, so presses between two render
        // steps add up.
        const Rect r = RectOf(target);
        const FramePoint pos = {r.pos.x + step.x, r.pos.y + step.y};
        PlaceAnchored(target, pos, r.size, r.parent, NoCentre(target));
        const Rect h = RectOf(m_frameId);
        PlaceAnchored(m_frameId, {h.pos.x + step.x, h.pos.y + step.y}, h.size, h.parent,
                      NoCentre(target));
        // Must follow the move, since the placement is read back from the window.
        StorePlacement(target);
        return true;
    }
    void OnPaint(const FramePaintMsg* msg) const;

    uint32_t m_frameId = 0;
    uint32_t m_targetCode = 0;
    uint32_t m_hover = 0; // the hit code under the mouse: 0, 4-11 sizing, 12 moving
    unsigned m_windowPref = 0;
    PrefWindow m_created = {};
    bool m_waitingForClientPosition = false;
};

void PlaceHandle::OnPaint(const FramePaintMsg* msg) const {
    const uint32_t target = Target();
    const FrameRectF& f = msg->frame;
    if ((msg->layers & (1u << LAYER_OUTLINE)) && target) {
        const bool focused = FrameHasFocus(m_frameId) != 0;
        // Focus outranks hover, and hover outranks idle.
        const uint32_t color = focused ? COLOR_FOCUSED : m_hover ? PLACE_COLOR_HOVER : COLOR_IDLE;
        const Rect r = RectOf(target);
        // The window's position is relative to the shared parent, while painting uses the handle's
        // own coordinates.
        const FramePoint at = FrameMapPoint(FrameGetParent(m_frameId), r.pos, m_frameId);
        FrameOutline outline = {m_frameId,     {at.x, at.y, at.x + r.size.x, at.y + r.size.y},
                                color,         DASH_SOLID,
                                LAYER_OUTLINE, nullptr};
        FrameAddOutline(&outline);
        const float dw = (f.x2 - f.x1) - r.size.x;
        const float dh = (f.y2 - f.y1) - r.size.y;
        // Just the sizes are compared. Differences of 6 and 6 give 72 and add a dashed outline of
        // the handle itself; 5 and 5 give 50 and do not.
        if (dw * dw + dh * dh > APART_SQUARED) {
            outline.rect = f;
            outline.dashMask = DASH_APART;
            FrameAddOutline(&outline);
        }
        if (focused) {
            // The mask may still be the dashed one from the step above, so it is set back for the
            // squares.
            outline.dashMask = DASH_SOLID;
            // The squares are drawn just with focus, but OnHitTest accepts them without it.
            for (const SquareRow& row : SQUARES) {
                const FrameRectF s = Square(row, f.x2 - f.x1, f.y2 - f.y1);
                outline.rect = {f.x1 + s.x1, f.y1 + s.y1, f.x1 + s.x2, f.y1 + s.y2};
                FrameAddOutline(&outline);
            }
        }
    }
    if ((msg->layers & (1u << LAYER_TITLE)) && target) {
        const FrameRectF rect = {f.x1 + 1, f.y1 + 1, f.x2 + 1, f.y2 + 1};
        FrameAddText(m_frameId, FrameGetTitle(target), -1, &rect, 0, FRAME_TEXT_STYLE_DEFAULT,
                     TITLE_FONT_FLAGS, COLOR_FOCUSED, nullptr, nullptr, LAYER_TITLE);
    }
}

bool PlaceHandle::OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out) {
    (void)out;
    switch (hdr->msgId) {
    case FRAME_MSG_TICK:
        ASSERTMSG(m_waitingForClientPosition, "m_waitingForClientPosition");
        FollowTarget();
        return false;
    case FRAME_MSG_HIT_FRAME:
        OnHitTest(static_cast<const FrameHitTestMsg*>(arg));
        return true;
    case FRAME_MSG_NONCLIENT:
        OnNonClient(static_cast<const FrameNonClientMsg*>(arg));
        return !FrameIsValid(hdr->frameId);
    case FRAME_MSG_AFTER_LAYOUT:
        OnAfterLayout();
        return false;
    case FRAME_MSG_KEY_DOWN:
        return OnKeyDown(static_cast<const FrameKeyMsg*>(arg));
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_RESIZE_END:
        // The window may have taken another size than the handle was dragged to, so the handle is
        // fitted to it again before the result is stored.
        FollowTarget();
        if (const uint32_t target = Target())
            StorePlacement(target);
        return false;
    case FRAME_MSG_FOCUS:
        // The outline colour and the sizing squares depend on focus.
        FrameInvalidate(m_frameId);
        return false;
    case FRAME_MSG_PAINT:
        OnPaint(static_cast<const FramePaintMsg*>(arg));
        return false;
    case PREF_MSG_WINDOW_CHANGED:
        // The change is not followed at once. Waiting leaves it to the next tick and, until then,
        // keeps OnAfterLayout from pushing the old rectangle over the new placement.
        if (static_cast<const PrefMsgWindow*>(arg)->pref == m_windowPref &&
            !m_waitingForClientPosition)
            SetWaiting(true);
        return false;
    case UI_PLACE_MSG_SHOW:
        FrameShow(m_frameId, *static_cast<const uint32_t*>(arg));
        return false;
    case UI_PLACE_MSG_LEAVE:
        // Destroying the frame leads to the destroy case in UiCtlPlaceProc, which frees this
        // object, so no member may be touched afterwards.
        FrameDestroy(m_frameId);
        return true;
    default:
        return false;
    }
}

} // namespace

// Each axis picks the nearer edge, or no bit when the centre is nearer still. In a container 800
// wide, a frame at 600, 150 wide, lies 600 from the near edge and 50 from the far one, so it takes
// the far bit. At 300, 200 wide, its centre is exactly the container's, so it takes none.
uint32_t UiRectGetAnchorFlags(const float pos[2], const float size[2], const float container[2],
                              bool noCentre) {
    const uint32_t nearBits[2] = {UI_ANCHOR_LEFT, UI_ANCHOR_TOP};
    const uint32_t farBits[2] = {UI_ANCHOR_RIGHT, UI_ANCHOR_BOTTOM};
    uint32_t flags = 0;
    for (unsigned axis = 0; axis < 2; ++axis) {
        // Absolute distances let a frame that sticks out past an edge still count as close to it.
        // On a tie the near edge is taken.
        const float d1 = std::fabs(pos[axis]);
        const float d2 = std::fabs(pos[axis] + size[axis] - container[axis]);
        uint32_t bit = d1 > d2 ? farBits[axis] : nearBits[axis];
        const float centre = std::fabs(pos[axis] + size[axis] / 2 - container[axis] / 2);
        // The centre must be strictly closer than both edges to win.
        if (!noCentre && centre < std::min(d1, d2))
            bit = 0;
        flags |= bit;
    }
    return flags;
}

uint32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        if (uint32_t* styles = static_cast<const FrameBaseQueryMsg*>(arg)->styles)
            *styles |= FRAME_STYLE_POPUP;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE: {
        // The slot must be empty, or an earlier handle would be lost.
        ASSERTMSG(!*hdr->param, "!*hdr.param");
        const auto* params = reinterpret_cast<const UiCtlPlaceParams*>(
            static_cast<const FrameCreateMsg*>(arg)->createParam);
        ASSERTMSG(params, "params");
        // The object is built in memory from MemNew, so the destroy case must run the destructor
        // by hand and then call MemDelete. The slot is filled before OnCreate, so messages that
        // arrive during it already find the handle.
        PlaceHandle* handle = new (MemNew(sizeof(PlaceHandle))) PlaceHandle;
        *hdr->param = reinterpret_cast<uintptr_t>(handle);
        handle->OnCreate(hdr->frameId, params);
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_DESTROY:
        // Clearing the slot afterwards sends later messages to the default handling.
        if (PlaceHandle* handle = reinterpret_cast<PlaceHandle*>(*hdr->param)) {
            handle->~PlaceHandle();
            MemDelete(handle);
            *hdr->param = 0;
        }
        return FrameDefProc(hdr, arg, out);
    default:
        break;
    }
    // Messages that come before create or after destroy find no handle and go straight to the
    // default.
    if (hdr->frameId && hdr->param && *hdr->param) {
        PlaceHandle* handle = reinterpret_cast<PlaceHandle*>(*hdr->param);
        ASSERTMSG(handle, "ptr");
        // True ends the message here with 0; on false the default handling runs as well.
        if (handle->OnMessage(hdr, arg, out))
            return 0;
    }
    return FrameDefProc(hdr, arg, out);
}
