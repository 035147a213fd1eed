// Frame timers (one-shot countdowns in frame time, advanced once per render step) and
// tooltips (a popup child of the root made while the mouse is over its owner).
#include "engine/frame/frint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// State shared by the timer and tooltip halves. Timers themselves live in their frames; this holds
// just the ids of the frames to visit. The active frame is kept both as a pointer and as an id, so
// that a lookup by id can tell whether it still exists.
struct TimerState {
    std::vector<uint32_t> frames; // ids of frames with timers, in the order they were set
    Frame* active = nullptr;      // the frame whose tooltip is current
    uint32_t activeId = 0;
    bool hoverSuspended = false;
    // Grows by one for each timer set, so a timer can be found again after its vector has changed.
    uint64_t serial = 0;
};

TimerState& TheTimerState() {
    static TimerState s_state;
    return s_state;
}

void LeaveList(uint32_t frameId) {
    std::vector<uint32_t>& frames = TheTimerState().frames;
    frames.erase(std::remove(frames.begin(), frames.end(), frameId), frames.end());
}

// The tip is found by its child code under the root rather than through a stored pointer, so
// ShowTip must create it with the same code.
Frame* TipFrame() {
    Frame* root = FrameGetRoot();
    return root ? IFrameFindChildByCode(root, 0xFFFFFFFF) : nullptr;
}

void DestroyTipFrame() {
    if (Frame* tip = TipFrame())
        FrameDestroyRecord(tip);
}

// Builds the tip for the active frame. Does nothing when that frame is gone or its record has no
// proc.
void ShowTip() {
    TimerState& state = TheTimerState();
    Frame* owner = FrameFind(state.activeId);
    if (!owner || !owner->tip || !owner->tip->proc)
        return;
    // Record, rectangle and id are copied first, because creating and measuring the tip can
    // destroy the owner.
    FrameTipRecord tipRecord = *owner->tip;
    FrameRectF r = owner->rect.frame;
    uint32_t ownerId = owner->id;
    Frame* tip = FrameCreateRecord(FrameGetRoot(), tipRecord.styles | FRAME_STYLE_POPUP, 0xFFFFFFFF,
                                   tipRecord.proc,
                                   reinterpret_cast<uintptr_t>(tipRecord.createParam), nullptr);
    if (!tip || !FrameIsValid(ownerId))
        return;
    tip->mouseFlags = 0;
    uint32_t tipId = tip->id;
    FramePoint size = FrameMeasure(tipId, {0, 0});
    if (!FrameIsValid(tipId))
        return;
    // The anchor flags pick a point on the owner, the tip flags the part of the tip laid on it;
    // with neither bit of an axis set, the centre is used. With an owner from x 100 to 200 and a
    // tip 40 wide, anchor bit 4 gives 200; tip bit 2 then puts x1 at 200, bit 4 at 160, neither at
    // 180.
    uint32_t a = tipRecord.anchorFlags;
    uint32_t t = tipRecord.tipFlags;
    float ax = (a & 2) ? r.x1 : (a & 4) ? r.x2 : (r.x1 + r.x2) / 2;
    float ay = (a & 1) ? r.y1 : (a & 8) ? r.y2 : (r.y1 + r.y2) / 2;
    float px = (t & 2) ? ax : (t & 4) ? ax - size.x : ax - size.x / 2;
    float py = (t & 1) ? ay : (t & 8) ? ay - size.y : ay - size.y / 2;
    FrameSetRect(tipId, {px + tipRecord.offset.x, py + tipRecord.offset.y}, size);
}

// Rebuilds the tip after its record changed, but only for the active frame.
void Reshow(Frame* frame) {
    if (TheTimerState().active != frame)
        return;
    DestroyTipFrame();
    ShowTip();
}

FrameTipRecord* TipRecord(Frame* frame) {
    if (!frame->tip)
        frame->tip = new FrameTipRecord;
    return frame->tip;
}

} // namespace

// Adds a timer without replacing one of the same code, so several can run under one code. A period
// of 0 fires on the next advance that reaches it.
void FrameSetTimer(uint32_t frameId, uint32_t code, float seconds) {
    Frame* frame = FrameLookupId(frameId);
    // Written as a negation so that NaN fails too.
    if (!(seconds >= 0)) {
        FATAL("seconds >= 0");
    }
    if (!std::isfinite(seconds)) {
        FATAL("seconds < (float)HUGE_VAL");
    }
    frame->timers.push_back({code, seconds, 0, ++TheTimerState().serial});
    // Leaving before joining keeps each id in the list once and moves the frame to the end.
    LeaveList(frameId);
    TheTimerState().frames.push_back(frameId);
}

void FrameKillTimer(uint32_t frameId, uint32_t code) {
    Frame* frame = FrameLookupId(frameId);
    auto& timers = frame->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [code](const FrameTimerNode& n) { return n.code == code; }),
                 timers.end());
    if (timers.empty())
        LeaveList(frameId);
}

void IFrameTimersAdvance(float seconds) {
    // Only timers that existed when the walk began advance: a timer set by a handler waits
    // for the next step, one killed before its turn is skipped.
    std::vector<uint32_t> frames = TheTimerState().frames;
    // Walks a copy, since handlers can set and kill timers and so change the shared list.
    for (uint32_t frameId : frames) {
        Frame* frame = FrameFind(frameId);
        if (!frame)
            continue;
        // Serials instead of iterators: a delivery may add or remove timers of this frame.
        std::vector<uint64_t> serials;
        for (const FrameTimerNode& node : frame->timers)
            serials.push_back(node.serial);
        for (uint64_t serial : serials) {
            auto& timers = frame->timers;
            auto it = std::find_if(timers.begin(), timers.end(), [serial](const FrameTimerNode& n) {
                return n.serial == serial;
            });
            if (it == timers.end())
                continue;
            it->elapsed += seconds;
            // With a period of 0.5 and steps of 0.2, the third step reaches about 0.6 and fires;
            // the message carries that elapsed time, not the period.
            if (it->elapsed < it->period)
                continue;
            FrameMsgTimer msg = {it->code, it->elapsed};
            // Removed before delivery, so the handler can set the same code again without losing
            // it. The message is filled first because erasing invalidates the iterator.
            timers.erase(it);
            if (timers.empty())
                LeaveList(frameId);
            IFrameDeliver(frame, FRAME_MSG_TIMER, &msg, nullptr);
            // The handler may have destroyed the frame, so it is looked up again before its next
            // timer.
            if (!(frame = FrameFind(frameId)))
                break;
        }
    }
}

void IFrameTimersDestroy(Frame* frame) {
    frame->timers.clear();
    LeaveList(frame->id);
}

void FrameSetTooltip(uint32_t frameId, uint32_t styles, FrameProc proc, const void* createParam,
                     uint32_t createBytes) {
    Frame* frame = FrameLookupId(frameId);
    ASSERTMSG(proc, "frameProc");
    ASSERTMSG(!createBytes || createParam, "!createBytes || createParam");
    FrameTipRecord* tip = TipRecord(frame);
    tip->styles = styles;
    tip->proc = proc;
    tip->bytes = createBytes;
    // With a size, the parameter block is copied into the record and the caller's may go. Without
    // one, the bare pointer is kept and whatever it refers to must outlast the tooltip's use.
    if (createBytes) {
        const uint8_t* bytes = static_cast<const uint8_t*>(createParam);
        tip->copy.assign(bytes, bytes + createBytes);
        tip->createParam = tip->copy.data();
    } else {
        tip->createParam = createParam;
    }
    Reshow(frame);
}

// May come before FrameSetTooltip: the record is made here if needed, and nothing shows until it
// has a proc.
void FrameSetTooltipPlacement(uint32_t frameId, uint32_t anchorFlags, uint32_t tipFlags,
                              FramePoint offset) {
    Frame* frame = FrameLookupId(frameId);
    FrameTipRecord* tip = TipRecord(frame);
    tip->anchorFlags = anchorFlags;
    tip->tipFlags = tipFlags;
    tip->offset = offset;
    Reshow(frame);
}

void FrameClearTooltip(uint32_t frameId) {
    Frame* frame = FrameLookupId(frameId);
    if (!frame->tip)
        return;
    // The record stays, and with it the placement. The frame also stays active, so a tooltip set
    // now shows at once.
    frame->tip->styles = 0;
    frame->tip->proc = nullptr;
    frame->tip->createParam = nullptr;
    frame->tip->bytes = 0;
    if (TheTimerState().active == frame)
        DestroyTipFrame();
}

uint32_t FrameHasTooltip(uint32_t frameId) {
    Frame* frame = FrameLookupId(frameId);
    return frame->tip && frame->tip->proc ? 1 : 0;
}

void FrameTipActivate(Frame* frame) {
    TimerState& state = TheTimerState();
    // The id is compared too, so another frame at the same address counts as a change.
    if (frame == state.active && (!frame || frame->id == state.activeId))
        return;
    Frame* tipFrame = TipFrame();
    if (tipFrame && frame) {
        // Moving onto the tip or one of its descendants leaves it up.
        for (Frame* f = frame; f; f = f->parent) {
            if (f == tipFrame)
                return;
        }
    }
    DestroyTipFrame();
    // Set before ShowTip, which finds the owner through activeId.
    state.active = frame;
    state.activeId = frame ? frame->id : 0;
    if (!frame)
        return;
    ShowTip();
}

void IFrameTipDestroy(Frame* frame) {
    if (TheTimerState().active == frame) {
        DestroyTipFrame();
        TheTimerState().active = nullptr;
        TheTimerState().activeId = 0;
    }
    delete frame->tip;
    frame->tip = nullptr;
}

// Resets the whole shared state, including the list of frames with timers, the serial and the
// hover flag.
void IFrameTipReset() {
    TheTimerState() = TimerState();
}

void FrameSuspendHover(uint32_t suspend) {
    TimerState& state = TheTimerState();
    // Suspensions do not nest: one resume ends however many suspends came before.
    if (bool(suspend) == state.hoverSuspended)
        return;
    state.hoverSuspended = suspend;
    FrameCursorShow(suspend ? 0 : 1);
    IFrameMouseSetHoverSuspended(suspend);
    if (suspend)
        FrameTipActivate(nullptr);
}
