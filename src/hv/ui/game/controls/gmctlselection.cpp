/*
 * Keeps the control's whole state as two bits in the frame's parameter slot. Creation zeroes the
 * slot, the two set messages change a bit through SetFlag, and paint reads both bits to choose the
 * art. A set message only invalidates the layer; the drawing waits for the paint message that
 * follows.
 */
#include "hv/ui/game/controls/gmctlselection.h"

#include "hv/ui/controls/uictlapi.h"

namespace {

constexpr uint32_t MOUSE_ALL = 0xFFFFFFFF;
constexpr uint32_t LAYER_HIGHLIGHT = 0;

// The flags live in the class's slot itself: the record is nothing more.
void SetFlag(const FrameMsgHdr* hdr, uint32_t flag, bool on) {
    const uintptr_t old = *hdr->param;
    *hdr->param = on ? old | flag : old & ~uintptr_t(flag);
    // Setting a bit that is already set, or clearing one that is clear, leaves the value equal and
    // causes no repaint.
    if (*hdr->param != old)
        FrameInvalidateLayers(hdr->frameId, 1u << LAYER_HIGHLIGHT);
}

} // namespace

uint32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        *hdr->param = 0;
        FrameSetMouseFlags(hdr->frameId, 0, MOUSE_ALL);
        return 0;
    case GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED:
    case GM_CTL_SELECTION_MSG_SET_ACTIVE:
        SetFlag(hdr,
                hdr->msgId == GM_CTL_SELECTION_MSG_SET_ACTIVE ? GM_CTL_SELECTION_ACTIVE
                                                              : GM_CTL_SELECTION_HIGHLIGHTED,
                arg != nullptr);
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        // A paint may be for other layers only, and then the art is not drawn again.
        if (paint->layers & (1u << LAYER_HIGHLIGHT))
            UiArtDrawHighlight(
                hdr->frameId, paint->frame, (*hdr->param & GM_CTL_SELECTION_HIGHLIGHTED) ? 1 : 0,
                (*hdr->param & GM_CTL_SELECTION_ACTIVE) ? 1 : 0, LAYER_HIGHLIGHT, nullptr);
        return FrameDefProc(hdr, arg, out);
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
