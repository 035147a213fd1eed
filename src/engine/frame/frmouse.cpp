// Mouse input: hit tests in draw order, the hover frame, presses whose release goes back to
// the pressed frame, drag and drop, ephemeral frames and the non-client tracking frame.
// One-frame roles change by one protocol: the old holder hears 0 first, then the new one 1.
#include "engine/frame/frint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// Turns pointer events, given as fractions of the screen, into messages for frames. HitTest picks
// the frame, SetHover and SetNonClient move the hover and tracking roles, and Send converts the
// point to the frame's own space and keeps the press records. One shared MouseState ties the calls
// together: a press is noted there and in the frame, so later moves and the release find that
// frame wherever the pointer is. A running drag takes over the moves until Drop or EndDrag.
// Handlers can destroy frames, so ids are kept across calls and looked up again, and
// IFrameMouseDestroy clears the pointers held here.
struct PressNode {
    uint32_t button;
    Frame* frame;
};

// Infinity means no position is known yet: HitTest rejects it, so a re-evaluation before the first
// real event finds no frame.
struct LastMouse {
    float x = INFINITY;
    float y = INFINITY;
    uint32_t buttons = 0;
    uint32_t mods = 0;
};

// The frame pointers own nothing and are not checked before use, so a frame that goes must pass
// through IFrameMouseDestroy.
struct MouseState {
    Frame* hover = nullptr;
    Frame* dragTarget = nullptr;
    Frame* dragSource = nullptr;
    uint32_t dragButton = 0;
    uint32_t dragFlags = 0;
    uint32_t dragValue = 0;
    // Points into dragCopy when the drag was started with a byte count, otherwise at the caller's
    // own data, which must then outlive the drag.
    const void* dragData = nullptr;
    std::vector<uint8_t> dragCopy;
    // The drop target's answer: DRAG_QUERY carries this field's address for the target to write
    // to, and 0 means refused or cancelled.
    uint32_t accept = 0;
    Frame* ephemeral = nullptr;
    Frame* nonclient = nullptr;
    LastMouse last;
    // Set when frames changed under a pointer that may be at rest; IFrameMouseReevaluate then
    // replays the last move.
    bool reevaluate = false;
    bool suspended = false;
    std::vector<PressNode> presses;
};

MouseState& TheMouseState() {
    static MouseState s_state;
    return s_state;
}

// Buttons 0, 1 and 2 give 1, 2 and 4, the bits a frame needs in mouseFlags to be hit by that
// press.
uint32_t ButtonMask(uint32_t button) {
    return button <= 2 ? 1u << button : 0;
}

struct Hit {
    Frame* frame;
    uint32_t element;
};

// Returns the topmost frame whose mouseFlags hold every bit of the mask and whose own hit test
// gives a nonzero element. The element is 0 exactly when no frame was found.
Hit HitTest(float x, float y, uint32_t mask) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return {nullptr, 0};
    // A new screen size (or scale, or font set) zeroes every rectangle until the next render
    // places them again; the input that arrives in between (a quick run of wheel steps) would
    // find nothing under the pointer. The frames are placed first.
    IFramePlaceReplaced();
    FramePoint screen = FrameGetScreenSize();
    // With a screen 1600 wide, an x of 0.25 becomes 400.
    FramePoint point = {x * screen.x, y * screen.y};
    // Ids are copied because a frame's hit test may destroy frames or change the render list while
    // it is walked.
    std::vector<uint32_t> ids;
    for (Frame* frame : IFrameRenderGetList())
        ids.push_back(frame->id);
    // The list is in draw order, so walking it backwards meets the frame drawn last, the one on
    // top, first.
    for (size_t i = ids.size(); i-- > 0;) {
        Frame* frame = FrameFind(ids[i]);
        if (!frame)
            continue;
        // Read before the hit test, after which the frame may be gone. A modal frame ends the
        // search even when it was not hit, so nothing drawn beneath it gets the input.
        bool modal = frame->styles & FRAME_STYLE_MODAL;
        if ((frame->mouseFlags & mask) == mask) {
            uint32_t id = frame->id;
            uint32_t element = IFrameHitTest(frame, point);
            if (element && (frame = FrameFind(id)) != nullptr)
                return {frame, element};
        }
        if (modal)
            break;
    }
    return {nullptr, 0};
}

// Makes the point relative to the frame's client corner: a screen x of 400 with the client area
// starting at 300 gives 100. Clipping frames then map it on into their view.
FramePoint ToFrame(const Frame* frame, float x, float y) {
    FramePoint screen = FrameGetScreenSize();
    FramePoint p = {x * screen.x - frame->rect.client.x1, y * screen.y - frame->rect.client.y1};
    return (frame->styles & FRAME_STYLE_CLIP) ? IFrameToView(frame, p) : p;
}

// Delivers a mouse message; false when the frame died.
bool Send(Frame* frame, uint32_t msgId, FrameMouseMsg msg, float x, float y, bool convert) {
    uint32_t id = frame->id;
    if (msgId == FRAME_MSG_MOUSE_DOWN) {
        // The press is recorded before delivery, so a handler that disables or destroys the frame
        // at once already finds it and releases it.
        TheMouseState().presses.push_back({msg.button, frame});
        frame->pressButtons.push_back(msg.button);
        frame->buttonState |= 1u << msg.button;
    } else if (msgId == FRAME_MSG_MOUSE_UP) {
        ASSERTMSG(frame->buttonState & (1u << msg.button), "m_buttonState & (1 << evt.button)");
        // Cleared before delivery, so the buttonState in the message shows what is still held
        // after this release.
        frame->buttonState &= ~(1u << msg.button);
    }
    if (convert) {
        FramePoint p = ToFrame(frame, x, y);
        msg.x = p.x;
        msg.y = p.y;
    }
    msg.buttonState = frame->buttonState;
    IFrameDeliver(frame, msgId, &msg, nullptr);
    if (!(frame = FrameFind(id)))
        return false;
    if (msgId == FRAME_MSG_MOUSE_DOWN) {
        IFrameNotify(frame, FRAME_NOTIFY_MOUSE_DOWN, reinterpret_cast<uintptr_t>(&msg), 0);
        return FrameIsValid(id);
    }
    return true;
}

// Takes one entry out of both press lists, which must stay in step. buttonState is left alone
// because Send checks and clears its bit when the release is delivered.
bool RemovePress(Frame* frame, uint32_t button) {
    auto& presses = TheMouseState().presses;
    auto it = std::find_if(presses.begin(), presses.end(), [frame, button](const PressNode& n) {
        return n.frame == frame && n.button == button;
    });
    if (it == presses.end())
        return false;
    presses.erase(it);
    auto own = std::find(frame->pressButtons.begin(), frame->pressButtons.end(), button);
    if (own != frame->pressButtons.end())
        frame->pressButtons.erase(own);
    return true;
}

// Hands a role from its holder to next: 0 to the old, then 1 to the new.
void FocusChange(Frame** role, Frame* next, uint32_t bit, uint32_t msgId) {
    ASSERTMSG(*role != next, "currFocus[0] != nextFocus");
    Frame* old = *role;
    // Taken now because the old holder's handlers may destroy next before its turn comes.
    uint32_t nextId = next ? next->id : 0;
    *role = nullptr;
    if (old) {
        uint32_t oldId = old->id;
        FrameSetState(old, 0, bit, 0);
        if ((old = FrameFind(oldId)) != nullptr)
            IFrameDeliver(old, msgId, FrameValueArg(0), nullptr);
    }
    // A handler of the old holder may have given the role to another frame in the meantime; that
    // later choice stands and next hears nothing.
    if (*role || !next)
        return;
    if (!(next = FrameFind(nextId)))
        return;
    *role = next;
    FrameSetState(next, bit, 0, 0);
    if ((next = FrameFind(nextId)) != nullptr)
        IFrameDeliver(next, msgId, FrameValueArg(1), nullptr);
}

void SetHover(Frame* next) {
    MouseState& state = TheMouseState();
    if (state.hover == next)
        return;
    uint32_t oldId = state.hover ? state.hover->id : 0;
    FocusChange(&state.hover, next, FRAME_STATE_HOVER, FRAME_MSG_HOVER);
    // New id first, then old. Both are read after the handover, since handlers may have moved the
    // hover again or destroyed the old frame, which is then reported as 0.
    uint32_t msg[2] = {state.hover ? state.hover->id : 0, FrameIsValid(oldId) ? oldId : 0};
    IFrameBroadcast(FRAME_MSG_HOVER_CHANGED, msg, nullptr);
    IFrameCursorActivate(state.hover);
}

void SetNonClient(Frame* next) {
    MouseState& state = TheMouseState();
    if (state.nonclient == next)
        return;
    if (Frame* old = state.nonclient) {
        // Cleared before the call, so the old frame no longer holds the role while it handles the
        // loss.
        state.nonclient = nullptr;
        IFrameNcLost(old);
    }
    state.nonclient = next;
}

// Bit 0 of dragFlags picks the moment of the drop. With dragButton 0 and the bit clear, a button
// state of 0 drops, as on a release; with the bit set, a state of 1 drops, as on a press.
bool DropCondition(uint32_t buttonsAfter) {
    MouseState& state = TheMouseState();
    bool down = buttonsAfter & (1u << state.dragButton);
    return (state.dragFlags & 1) ? down : !down;
}

// Accept is either the address the frame answers through (DRAG_QUERY) or the answer itself (the
// other drag messages).
FrameDragMsg DragRecord(const Frame* frame, uintptr_t accept) {
    MouseState& state = TheMouseState();
    FramePoint p = ToFrame(frame, state.last.x, state.last.y);
    return {p.x, p.y, state.dragValue, state.dragData, accept, state.last.mods, 0};
}

void EndDrag() {
    MouseState& state = TheMouseState();
    Frame* source = state.dragSource;
    if (!source)
        return;
    FrameDragMsg msg = DragRecord(source, state.accept);
    // Cleared before delivery, so a nested EndDrag from the handler returns at once and DRAG_END
    // is not sent twice.
    state.dragSource = nullptr;
    IFrameDeliver(source, FRAME_MSG_DRAG_END, &msg, nullptr);
    // Kept until DRAG_END was delivered, because that message's data pointer may lead into this
    // copy.
    state.dragCopy.clear();
    state.dragData = nullptr;
    FrameDestroyDragFrame();
    if (Frame* target = state.dragTarget) {
        state.dragTarget = nullptr;
        uint32_t id = target->id;
        FrameSetState(target, 0, FRAME_STATE_DROP_TARGET, 0);
        if ((target = FrameFind(id)) != nullptr)
            IFrameDeliver(target, FRAME_MSG_DROP_HOVER, FrameValueArg(0), nullptr);
    }
    // Hover did not follow the pointer during the drag, so the next re-evaluation finds the frame
    // now under it.
    state.reevaluate = true;
}

// Asks the target once more at the final position and sends DROP only for a nonzero answer.
// EndDrag runs either way and hands that answer to the source.
void Drop() {
    MouseState& state = TheMouseState();
    state.accept = 0;
    if (Frame* target = state.dragTarget) {
        uint32_t id = target->id;
        FrameDragMsg query = DragRecord(target, reinterpret_cast<uintptr_t>(&state.accept));
        IFrameDeliver(target, FRAME_MSG_DRAG_QUERY, &query, nullptr);
        if (state.accept && (target = FrameFind(id)) != nullptr) {
            FrameDragMsg drop = DragRecord(target, state.accept);
            IFrameDeliver(target, FRAME_MSG_DROP, &drop, nullptr);
        }
    }
    EndDrag();
}

// Applied after the hit test, so a disabled frame that was hit still shields those beneath it: the
// result is no frame, not the next one down.
Frame* EnabledOrNone(Frame* frame) {
    return frame && FrameIsEnabledInHierarchyRecord(frame) ? frame : nullptr;
}

void Move(float x, float y, uint32_t buttons, uint32_t mods) {
    MouseState& state = TheMouseState();
    IFrameCursorOnMouseMove(x, y);
    state.last = {x, y, buttons, mods};
    // Cleared first, so a change made by a handler during this move sets it again and is not lost.
    state.reevaluate = false;
    if (state.dragSource) {
        Hit hit = HitTest(x, y, 0x8);
        FrameTipActivate(hit.frame);
        Frame* target = EnabledOrNone(hit.frame);
        if (target != state.dragTarget)
            FocusChange(&state.dragTarget, target, FRAME_STATE_DROP_TARGET, FRAME_MSG_DROP_HOVER);
        // Reset before each query, so without a target, or with one that does not answer, the
        // source gets 0 as feedback.
        state.accept = 0;
        if (Frame* t = state.dragTarget) {
            FrameDragMsg query = DragRecord(t, reinterpret_cast<uintptr_t>(&state.accept));
            IFrameDeliver(t, FRAME_MSG_DRAG_QUERY, &query, nullptr);
        }
        // Read again because the query's handler may have ended the drag.
        if (Frame* source = state.dragSource) {
            FrameDragMsg feedback = DragRecord(source, state.accept);
            IFrameDeliver(source, FRAME_MSG_DRAG_FEEDBACK, &feedback, nullptr);
        }
        return;
    }
    if (state.suspended)
        return;
    Hit hit = HitTest(x, y, 0x10);
    FrameTipActivate(hit.frame);
    Frame* frame = EnabledOrNone(hit.frame);
    uint32_t hitId = frame ? frame->id : 0;
    FrameMouseMsg msg = {5, 0, x, y, 0, 0, mods};
    if (buttons) {
        // A copy, since handlers may add or remove presses while the loop runs.
        std::vector<PressNode> presses = state.presses;
        for (const PressNode& node : presses) {
            if (!(buttons & (1u << node.button)))
                continue;
            auto& live = state.presses;
            // Compares pointers only, without reading the frame: a destroyed frame has had its
            // presses removed, so the copied node may point at a dead record.
            if (std::none_of(live.begin(), live.end(),
                             [&](const PressNode& n) { return n.frame == node.frame; }))
                continue;
            // While a button is held the pressed frame gets the moves even from outside its area;
            // over tells it whether the pointer is still on it.
            msg.over = node.frame->id == hitId;
            Send(node.frame, FRAME_MSG_MOUSE_MOVE, msg, x, y, true);
        }
    } else {
        SetNonClient(FrameFind(hitId));
        // Only element 1 gives hover. Any other hit element leaves the frame with the non-client
        // role alone.
        SetHover(hit.element == 1 ? FrameFind(hitId) : nullptr);
        if (Frame* hover = state.hover) {
            msg.over = 1;
            Send(hover, FRAME_MSG_MOUSE_MOVE, msg, x, y, true);
        }
    }
    if (Frame* nc = state.nonclient)
        IFrameNcMove(nc, nc->id == hitId ? hit.element : 0, x, y, buttons);
}

} // namespace

void IFrameMouseDown(const FrameMouseMsg& evt, float x, float y) {
    MouseState& state = TheMouseState();
    if (evt.button >= 3) {
        // Further buttons are handled as keys: button 3 becomes key 110 and button 4 key 111.
        // IFrameMouseUp uses the same sum, so both halves name the same key.
        IFrameKeyDown({evt.button + 107, 0, evt.mods});
        return;
    }
    state.last = {x, y, evt.buttonState, evt.mods};
    if (state.dragSource) {
        if (DropCondition(evt.buttonState))
            Drop();
        return;
    }
    Hit hit = HitTest(x, y, ButtonMask(evt.button));
    uint32_t hitId = hit.frame ? hit.frame->id : 0;
    if (hit.element && hit.frame)
        IFramePopupActivateFrame(hit.frame);
    Frame* frame = FrameFind(hitId);
    if (Frame* eph = state.ephemeral) {
        // A press on the ephemeral frame, its direct parent or anything inside it leaves it open;
        // a press elsewhere destroys it.
        bool related = frame && (frame == eph || frame == eph->parent);
        for (Frame* f = frame; f && !related; f = f->parent)
            related = f == eph;
        if (!related) {
            FrameDestroyRecord(eph);
            // Destroying the ephemeral frame may have taken the hit frame along, so it is looked
            // up again.
            frame = FrameFind(hitId);
        }
    }
    // True only when no other button is held. Pressing button 2 while button 0 is down gives state
    // 5, not 4, so the hover stays and the same frame gets both presses.
    if (evt.buttonState == (1u << evt.button)) {
        frame = EnabledOrNone(frame);
        hitId = frame ? frame->id : 0;
        SetNonClient(frame);
        SetHover(hit.element == 1 ? FrameFind(hitId) : nullptr);
    }
    if (Frame* hover = state.hover) {
        FrameMouseMsg msg = evt;
        msg.over = 1;
        Send(hover, FRAME_MSG_MOUSE_DOWN, msg, x, y, true);
    }
    if (Frame* nc = state.nonclient)
        IFrameNcPress(nc, hit.element, x, y, evt.buttonState);
}

void IFrameMouseUp(const FrameMouseMsg& evt, float x, float y) {
    MouseState& state = TheMouseState();
    state.accept = 0;
    if (evt.button >= 3) {
        IFrameKeyUp({evt.button + 107, 0, evt.mods});
        return;
    }
    state.last = {x, y, evt.buttonState, evt.mods};
    // No return after the drop: the frame pressed at the start of the drag still has its press
    // recorded and must hear the release below.
    if (state.dragSource && DropCondition(evt.buttonState))
        Drop();
    Hit hit = HitTest(x, y, ButtonMask(evt.button));
    uint32_t hitId = hit.frame ? hit.frame->id : 0;
    if (Frame* nc = state.nonclient)
        IFrameNcRelease(nc, nc->id == hitId ? hit.element : 0, evt.buttonState);
    for (;;) {
        // Searched from the start each round because a handler may change the list. The entry goes
        // before Send, so a frame destroyed by its handler does not hear this release twice.
        auto it = std::find_if(state.presses.begin(), state.presses.end(),
                               [&](const PressNode& n) { return n.button == evt.button; });
        if (it == state.presses.end())
            break;
        Frame* frame = it->frame;
        RemovePress(frame, evt.button);
        FrameMouseMsg msg = evt;
        msg.over = frame->id == hitId;
        Send(frame, FRAME_MSG_MOUSE_UP, msg, x, y, true);
    }
}

void IFrameMouseMove(float x, float y, uint32_t buttons, uint32_t mods) {
    Move(x, y, buttons, mods);
}

void IFrameMouseRelative(float dx, float dy, uint32_t buttons, uint32_t mods) {
    ASSERTMSG(buttons, "evt->buttonState");
    FramePoint screen = FrameGetScreenSize();
    // Movement, not a position: it is scaled to screen units (0.01 of 1600 is 16) and sent without
    // conversion, as a frame's origin means nothing to a distance.
    FrameMouseMsg msg = {5, 0, dx * screen.x, dy * screen.y, 0, 0, mods};
    std::vector<PressNode> presses = TheMouseState().presses;
    for (const PressNode& node : presses) {
        if (!(buttons & (1u << node.button)))
            continue;
        auto& live = TheMouseState().presses;
        if (std::none_of(live.begin(), live.end(),
                         [&](const PressNode& n) { return n.frame == node.frame; }))
            continue;
        Send(node.frame, FRAME_MSG_MOUSE_RELATIVE, msg, 0, 0, false);
    }
}

// Presses stay recorded, so a button let go outside still reaches its frame.
void IFrameMouseLeave() {
    SetHover(nullptr);
}

void IFrameMouseWheel(int32_t delta, float x, float y, uint32_t buttons, uint32_t mods) {
    Hit hit = HitTest(x, y, 0x20);
    Frame* frame = EnabledOrNone(hit.frame);
    if (!frame)
        return;
    // The signed delta travels in an unsigned field: -1 arrives as 0xFFFFFFFF and the receiver has
    // to convert it back.
    FrameMouseMsg msg = {uint32_t(delta), 0, x, y, 1, 0, mods};
    (void)buttons;
    Send(frame, FRAME_MSG_MOUSE_WHEEL, msg, x, y, true);
}

void IFrameMouseReevaluate() {
    MouseState& state = TheMouseState();
    if (!state.reevaluate)
        return;
    Move(state.last.x, state.last.y, state.last.buttons, state.last.mods);
}

void IFrameMouseMarkReevaluate() {
    TheMouseState().reevaluate = true;
}

// While suspended, moves outside a drag reach no frame and FrameGetUnderMouse returns 0, though
// the hover frame keeps its role.
void IFrameMouseSetHoverSuspended(bool suspended) {
    TheMouseState().suspended = suspended;
}

bool IFrameDragActive() {
    return TheMouseState().dragSource != nullptr;
}

Frame* IFrameGetHover() {
    return TheMouseState().hover;
}

// Undoes one thing per call, a drag before an ephemeral frame, and returns false when there was
// neither.
bool IFrameEscape() {
    MouseState& state = TheMouseState();
    if (state.dragSource) {
        state.accept = 0;
        EndDrag();
        return true;
    }
    if (Frame* eph = state.ephemeral) {
        FrameDestroyRecord(eph);
        return true;
    }
    return false;
}

void FrameSetMouseFlags(uint32_t frameId, uint32_t set, uint32_t clear) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    // Set wins over clear: flags 0x20 with set 0x10 and clear 0x30 end as 0x10.
    frame->mouseFlags = set | (frame->mouseFlags & ~clear);
}

uint32_t FrameGetUnderMouse() {
    MouseState& state = TheMouseState();
    return state.hover && !state.suspended ? state.hover->id : 0;
}

void FrameDragStart(uint32_t sourceId, uint32_t button, uint32_t flags, uint32_t value,
                    const void* data, uint32_t bytes) {
    ASSERTMSG(sourceId, "sourceFrameId");
    MouseState& state = TheMouseState();
    if (state.dragSource) {
        state.accept = 0;
        EndDrag();
    }
    // Looked up only now, since ending the earlier drag runs handlers that may destroy the new
    // source.
    Frame* source = FrameFind(sourceId);
    if (!source)
        return;
    state.dragSource = source;
    state.dragButton = button;
    state.dragFlags = flags;
    state.dragValue = value;
    state.accept = uint32_t(-1);
    if (bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        state.dragCopy.assign(p, p + bytes);
        state.dragData = state.dragCopy.data();
    } else {
        state.dragData = data;
    }
    if (state.hover != source)
        SetHover(source);
    // Replays the last position as a drag move, so the target and the source's feedback are there
    // before the pointer moves again.
    Move(state.last.x, state.last.y, state.last.buttons, state.last.mods);
}

// Cancels without a drop: the source hears DRAG_END with accept 0. Does nothing when no drag runs.
void FrameDragEnd() {
    TheMouseState().accept = 0;
    EndDrag();
}

void IFrameMouseRegisterFrame(Frame* frame) {
    if (!(frame->styles & FRAME_STYLE_EPHEMERAL))
        return;
    MouseState& state = TheMouseState();
    if (Frame* eph = state.ephemeral) {
        // An ephemeral frame opened inside the current one leaves it alive, so they can nest; an
        // unrelated one replaces it.
        bool contains = false;
        for (Frame* f = frame; f && !contains; f = f->parent)
            contains = f == eph;
        if (!contains && (eph->state & FRAME_STATE_CREATED))
            FrameDestroyRecord(eph);
    }
    state.ephemeral = frame;
}

namespace {

// Takes the mouse away from a frame being disabled or destroyed: its held buttons are released, a
// drag it started is cancelled, and its roles are given up.
void MouseRelease(Frame* frame) {
    MouseState& state = TheMouseState();
    uint32_t id = frame->id;
    // Ends because RemovePress shortens the frame's own list, which needs both press lists to
    // agree.
    while (!frame->pressButtons.empty()) {
        uint32_t button = frame->pressButtons.front();
        RemovePress(frame, button);
        // Over is 0, so the frame sees a release outside itself and not a completed click.
        FrameMouseMsg msg = {button, 0, state.last.x, state.last.y, 0, 0, state.last.mods};
        if (!Send(frame, FRAME_MSG_MOUSE_UP, msg, state.last.x, state.last.y, true))
            return;
    }
    if (state.dragSource == frame) {
        state.accept = 0;
        EndDrag();
    }
    if (!(frame = FrameFind(id)))
        return;
    if (state.dragTarget == frame) {
        // Only the role is dropped, with no DROP_HOVER message; the drag goes on and the next move
        // picks a target.
        state.dragTarget = nullptr;
        frame->state &= ~FRAME_STATE_DROP_TARGET;
    }
    if (state.hover == frame)
        SetHover(nullptr);
    if ((frame = FrameFind(id)) != nullptr && state.nonclient == frame)
        SetNonClient(nullptr);
}

} // namespace

void IFrameMouseDestroy(Frame* frame) {
    MouseState& state = TheMouseState();
    MouseRelease(frame);
    // Roles are dropped without messages: the frame's classes are gone already.
    if (state.hover == frame)
        state.hover = nullptr;
    if (state.dragTarget == frame)
        state.dragTarget = nullptr;
    if (state.nonclient == frame)
        state.nonclient = nullptr;
    // The role returns to the nearest ephemeral ancestor, so closing a nested one leaves the outer
    // one open to be closed by a press outside or by escape.
    if (state.ephemeral == frame) {
        state.ephemeral = nullptr;
        for (Frame* f = frame->parent; f; f = f->parent) {
            if (f->styles & FRAME_STYLE_EPHEMERAL) {
                state.ephemeral = f;
                break;
            }
        }
    }
    // Handlers run by MouseRelease may have left presses behind; none may keep pointing at this
    // record.
    state.presses.erase(std::remove_if(state.presses.begin(), state.presses.end(),
                                       [frame](const PressNode& n) { return n.frame == frame; }),
                        state.presses.end());
    frame->pressButtons.clear();
    frame->buttonState = 0;
    state.reevaluate = true;
}

void IFrameMouseStateChanged(Frame* frame, uint32_t newState, uint32_t changed) {
    // Only marked here, so many frames shown or hidden together cost one replayed move.
    if (FrameVisibilityChanged(newState, changed))
        TheMouseState().reevaluate = true;
    if ((changed & FRAME_STATE_DISABLED) && (newState & FRAME_STATE_DISABLED))
        MouseRelease(frame);
}

// No frame is told, and the press lists and button states kept in the frames are not touched.
void IFrameMouseReset() {
    TheMouseState() = MouseState();
}
