/*
 * Shows an agent's status bits and combo state as a row of small images. Creation makes hidden
 * image children from lists shared by the whole frame class; binding an agent reads its current
 * state, and later broadcasts update it. Both paths end in the same two setters, which show or
 * hide children and ask for a new layout only when something changed. Measuring and layout both
 * count just the shown children, so the row's width and the positions agree.
 */
#include "hv/ui/game/hud/gmagentstatusdot.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "hv/agentview/avapi.h"
#include "hv/ui/controls/uictlkit.h"

namespace {

// The index ties three things together: the bit, the image in the list and the child code less 1.
// The bits add up to 0x8882, the mask that filters status changes, so a new bit here needs the
// mask changed too.
constexpr uint32_t DOT_BITS[GM_STATUS_DOTS] = {0x80, 0x2, 0x800, 0x8000};
// Child codes run from 0, the combo marker, to 4.
constexpr uint32_t CHILDREN = GM_STATUS_DOT_FIRST + GM_STATUS_DOTS;

struct StatusDotClassLists {
    HFrameImageList dots = nullptr;
    HFrameImageList combo = nullptr;
};

// Shared by every dot frame: filled at class start and closed at class shutdown, so no single
// frame may close the lists.
StatusDotClassLists& Lists() {
    static StatusDotClassLists s_lists;
    return s_lists;
}

void ClassStart() {
    Lists().dots =
        UiCtlImageListLoad(2, 7, 18, {16, 16}, {32, 32}, GM_STATUS_DOT_ART, GM_STATUS_DOTS);
    // One image fewer than there are states, since state 0 has none: states 1 to 3 use images 0 to
    // 2.
    Lists().combo = UiCtlImageListLoad(15, 7, 18, {16, 16}, {32, 32}, GM_STATUS_DOT_COMBO_ART,
                                       CHAR_COMBO_STATES - 1);
}

void ClassShutdown() {
    HandleCloseIfOpen(Lists().dots);
    HandleCloseIfOpen(Lists().combo);
    // The handles are reset so that a later class start begins from null.
    Lists() = {};
}

// Shows or hides a child; true when that changed.
bool StatusDotShow(uint32_t frame, uint32_t code, bool shown) {
    const uint32_t child = FrameGetChild(frame, code);
    // A missing child counts as unchanged, so callers need no check of their own.
    if (!child || (FrameIsShown(child) != 0) == shown)
        return false;
    FrameShow(child, shown);
    return true;
}

// The size depends on how many markers are shown, so the parent must hear of it as well as the own
// row being laid out again.
void Changed(uint32_t frame) {
    FrameNotifySizeChanged(frame);
    FrameInvalidateLayout(frame);
}

void SetDots(uint32_t frame, uint32_t status) {
    bool changed = false;
    // The masked bit becomes a bool by being nonzero, so 0x8000 counts as true. The |= runs the
    // call for every marker; a short-circuiting || would stop at the first change.
    for (uint32_t i = 0; i < GM_STATUS_DOTS; ++i)
        changed |= StatusDotShow(frame, GM_STATUS_DOT_FIRST + i, status & DOT_BITS[i]);
    if (changed)
        Changed(frame);
}

void SetCombo(uint32_t frame, uint32_t state) {
    // The state is the view's word on the server's record: one past the states shows none.
    if (state >= CHAR_COMBO_STATES) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Status dot: combo state %u: hidden.", state);
        state = CHAR_COMBO_STATE_NONE;
    }
    const uint32_t marker = FrameGetChild(frame, GM_STATUS_DOT_COMBO);
    // The image is chosen before the marker is shown, so state 2 appears with image 1 at once. A
    // change between two shown states needs no layout, as all markers have the same side.
    if (marker && state != CHAR_COMBO_STATE_NONE)
        FrameSendMsg(marker, CTL_IMAGELIST_MSG_SET_INDEX,
                     reinterpret_cast<const void*>(uintptr_t(state - 1)), nullptr);
    if (StatusDotShow(frame, GM_STATUS_DOT_COMBO, state != CHAR_COMBO_STATE_NONE))
        Changed(frame);
}

// The agent is kept in the frame's user data.
void SetAgent(uint32_t frame, uint32_t agent) {
    // Stored even when the agent has no character view yet, so that its later events still match.
    FrameSetUserData(frame, agent);
    // The id is validated before its type is asked for, and only characters have these states.
    if (agent && AvValidate(agent) && AvGetType(agent) == AV_KIND_CHAR) {
        SetDots(frame, AvCharGetStatus(agent));
        SetCombo(frame, AvCharGetStatusDot(agent));
        return;
    }
    SetDots(frame, 0);
    SetCombo(frame, CHAR_COMBO_STATE_NONE);
}

void StatusDotCreate(uint32_t frame) {
    for (uint32_t i = 0; i < GM_STATUS_DOTS; ++i) {
        // This record is a local, so its address is good only while FrameCreate runs.
        const CtlImageListImage image = {Lists().dots, i};
        // Markers start hidden, and binding an agent shows those that apply.
        if (const uint32_t dot = FrameCreate(frame, 0, GM_STATUS_DOT_FIRST + i, CtlImageListProc,
                                             reinterpret_cast<uintptr_t>(&image), nullptr))
            FrameShow(dot, 0);
    }
    if (Lists().combo) {
        const CtlImageListImage image = {Lists().combo, 0};
        if (const uint32_t combo = FrameCreate(frame, 0, GM_STATUS_DOT_COMBO, CtlImageListProc,
                                               reinterpret_cast<uintptr_t>(&image), nullptr))
            FrameShow(combo, 0);
    }
    FrameSetMouseFlags(frame, 0, ~0u);
    FrameRegisterMsg(frame, AV_MSG_STATUS_CHANGED);
    FrameRegisterMsg(frame, AV_MSG_COMBO_STATE);
}

void StatusDotEvent(uint32_t frame, uint32_t msgId, const uint32_t* words) {
    const uint32_t agent = FrameGetUserData(frame);
    if (msgId == AV_MSG_STATUS_CHANGED) {
        // The words are agent, status and changed bits. A change of 0x10 alone is ignored even if
        // the status word holds other dot bits.
        if (agent && words[0] == agent && (words[2] & GM_STATUS_DOT_CHANGED_MASK))
            SetDots(frame, words[1]);
        return;
    }
    // Another agent's combo event hides the marker here, so there is no early return on a mismatch
    // as there is for the status.
    SetCombo(frame, agent && words[0] == agent ? words[1] : CHAR_COMBO_STATE_NONE);
}

} // namespace

uint32_t GmAgentStatusDotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        ClassStart();
        break;
    case FRAME_MSG_CLASS_SHUTDOWN:
        ClassShutdown();
        break;
    case FRAME_MSG_CREATE:
        StatusDotCreate(frame);
        break;
    case FRAME_MSG_MEASURE: {
        const uint32_t result = FrameDefProc(hdr, arg, out);
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        // Markers are square and at most 16 high: three shown in a height of 10 ask for 30 by 10.
        const float s = std::min(msg->availHeight, GM_STATUS_DOT_SIDE);
        uint32_t shown = 0;
        for (uint32_t code = 0; code < CHILDREN; ++code) {
            const uint32_t child = FrameGetChild(frame, code);
            shown += child && FrameIsShown(child) ? 1 : 0;
        }
        if (msg->desired)
            *msg->desired = {s * float(shown), s};
        return result;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        const float h = msg->clientHeight, s = std::min(h, GM_STATUS_DOT_SIDE);
        float x = msg->clientWidth;
        // Starts at the right edge with the combo marker and moves left. Hidden children take no
        // room: in a width of 100 and a height of 40, three markers stand at x 84, 68 and 52, with
        // y 12.
        for (uint32_t code = 0; code < CHILDREN; ++code) {
            const uint32_t child = FrameGetChild(frame, code);
            if (!child || !FrameIsShown(child))
                continue;
            x -= s;
            FrameSetRect(child, {x, (h - s) / 2}, {s, s});
        }
        break;
    }
    case GM_STATUS_DOT_MSG_SET_AGENT:
        SetAgent(frame, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    case AV_MSG_STATUS_CHANGED:
    case AV_MSG_COMBO_STATE:
        // Both events carry words to read, so one without an argument is dropped.
        if (arg)
            StatusDotEvent(frame, hdr->msgId, static_cast<const uint32_t*>(arg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
