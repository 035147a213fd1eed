// The base procedures of controls and dialogs and the Tab walk between tab stops. The walk
// offers descendants before the frame that holds them, in both directions, and wraps only
// inside a dialog: a frame outside any dialog never takes the focus from Tab.
#include "engine/controls/ctlapi.h"

#include <iterator>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/frame/frchain.h"
#include "engine/frame/frrelation.h"

namespace {

// Some messages carry a number in the pointer argument itself, not the address of a structure;
// this reads it back and keeps its low 32 bits.
uint32_t ArgValue(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

// Plain container frames fail the class test, so the walk looks through them for controls without
// offering them. Enabled state is judged through the hierarchy, so a control below a disabled
// frame is passed over too.
bool Offerable(uint32_t frameId) {
    return FrameHasClass(frameId, CtlDefProc) && FrameIsEnabledInHierarchy(frameId) &&
           FrameIsVisible(frameId);
}

// One walk's direction and callback. A nonzero result from the search methods ends the whole walk:
// either the callback accepted a frame or the search came round to the excluded frame.
struct Walk {
    bool backward;
    CtlFocusCallback callback;
    uintptr_t user;

    uint32_t ChildStart(uint32_t parent) const {
        return FrameGetRelation(parent, backward ? FRAME_REL_LAST_CHILD : FRAME_REL_FIRST_CHILD, 0);
    }
    uint32_t Sibling(uint32_t parent, uint32_t child) const {
        return FrameGetRelation(parent, backward ? FRAME_REL_PREVIOUS : FRAME_REL_NEXT, child);
    }
    uint32_t Offer(uint32_t frameId) const {
        return Offerable(frameId) ? callback(frameId, user) : 0;
    }
    // Children first, then the frame itself; the excluded frame ends the search.
    uint32_t Search(uint32_t frameId, uint32_t excluded) const {
        // An excluded id of 0 excludes nothing, because the child loop stops at 0 before calling
        // here.
        if (frameId == excluded)
            return 1;
        if (SearchChildren(frameId, excluded))
            return 1;
        // The callback may have destroyed this frame while its descendants were being offered, so
        // it is checked again before its own turn.
        return FrameIsValid(frameId) ? Offer(frameId) : 0;
    }
    uint32_t SearchChildren(uint32_t frameId, uint32_t excluded) const {
        for (uint32_t child = ChildStart(frameId); child && FrameIsValid(frameId);) {
            if (Search(child, excluded))
                return 1;
            // A destroyed child has no next sibling to ask for, so the rest of this level is given
            // up and the walk goes on from the frame above.
            if (!FrameIsValid(child))
                return 0;
            child = Sibling(frameId, child);
        }
        return 0;
    }
};

uint32_t FirstChild(uint32_t frameId) {
    return FrameGetRelation(frameId, FRAME_REL_FIRST_CHILD, 0);
}

// The search starts at the parent, so a dialog does not count as its own ancestor.
uint32_t DialogAncestor(uint32_t frameId) {
    for (uint32_t parent = FrameGetParent(frameId); parent; parent = FrameGetParent(parent)) {
        if (FrameHasClass(parent, CtlDefDlgProc))
            return parent;
    }
    return 0;
}

void FocusIntoDialog(uint32_t dialogId) {
    if (!FrameContains(dialogId, FrameGetFocus()))
        CtlFocusNext(FirstChild(dialogId), 0, CtlFocusTabStop, 0);
}

} // namespace

// Returns 1 when the callback accepted a frame or the walk came back to the start, and 0 when
// there is no start, the climb reached the top without a dialog, or the frame it stood on was
// destroyed. Callers that must know whether the focus moved have to ask for the focus itself.
uint32_t CtlFocusNext(uint32_t startId, uint32_t flags, CtlFocusCallback callback, uintptr_t user) {
    if (!startId)
        return 0;
    Walk walk = {(flags & CTL_FOCUS_BACKWARD) != 0, callback, user};
    if (!(flags & CTL_FOCUS_SKIP_START) && walk.Search(startId, 0))
        return 1;
    uint32_t current = startId;
    for (;;) {
        if (!FrameIsValid(current))
            return 0;
        uint32_t parent = FrameGetParent(current);
        if (!parent)
            return 0;
        uint32_t candidate = walk.Sibling(parent, current);
        if (!candidate) {
            // Past the last sibling in an ordinary container the walk climbs and goes on beside
            // that container. In a dialog it stays on this level and wraps to the first child, or
            // to the last when going backward.
            if (!FrameHasClass(parent, CtlDefDlgProc)) {
                current = parent;
                continue;
            }
            candidate = walk.ChildStart(parent);
            ASSERTMSG(candidate, "frameId");
        }
        if (candidate == startId)
            return 1;
        // Passing the start as the excluded frame ends the loop when the start is nested: from a
        // control in a box, the walk wraps through the dialog, enters the box again and stops on
        // meeting that control.
        if (walk.SearchChildren(candidate, startId))
            return 1;
        if (!FrameIsValid(candidate))
            return 0;
        if (walk.Offer(candidate))
            return 1;
        current = candidate;
    }
}

// Returning 0 makes the walk try the next frame; 1 stops it once the focus is set.
uint32_t CtlFocusTabStop(uint32_t frameId, uintptr_t) {
    if (!FrameTestStyles(frameId, CTL_STYLE_TABSTOP))
        return 0;
    FrameSetFocus(frameId);
    return 1;
}

void CtlEnableDescendants(uint32_t frameId, uint32_t enabled) {
    // The ids are copied before the first FrameEnable, so a child list that changes during those
    // calls cannot disturb the loop.
    std::vector<uint32_t> children;
    for (uint32_t child = FirstChild(frameId); child;
         child = FrameGetRelation(frameId, FRAME_REL_NEXT, child))
        children.push_back(child);
    for (uint32_t child : children) {
        // A skipped popup keeps its state together with everything below it, since the recursion
        // does not enter it.
        if (!FrameIsValid(child) || FrameTestStyles(child, FRAME_STYLE_POPUP))
            continue;
        FrameEnable(child, enabled);
        if (FrameIsValid(child))
            CtlEnableDescendants(child, enabled);
    }
}

uint32_t CtlDefProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        // Every message but these goes straight on (keep the list with the cases below).
        static constexpr uint32_t HANDLED[] = {FRAME_MSG_DRAW_ELEMENT, FRAME_MSG_BASE_QUERY,
                                               FRAME_MSG_CREATE, FRAME_MSG_KEY_DOWN,
                                               FRAME_MSG_MOUSE_DOWN};
        FrameDeclareHandled(CtlDefProc, HANDLED, uint32_t(std::size(HANDLED)), true);
        break;
    }
    case FRAME_MSG_DRAW_ELEMENT:
        if (static_cast<const FrameDrawElementMsg*>(arg)->element == 0)
            return 0; // a control's face is its own to draw
        break;
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = FrameRootProc;
        break;
    case FRAME_MSG_CREATE:
        ASSERTMSG(FrameHasClass(hdr->frameId, CtlDefProc), "FrameHasClass(frameId, CtlDefProc)");
        break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameKeyMsg* key = static_cast<const FrameKeyMsg*>(arg);
        // The dialog test has to come first: CtlFocusNext also visits siblings outside a dialog,
        // so without it Tab would move between two controls in a plain holder.
        if (key->key != CTL_KEY_TAB || !DialogAncestor(hdr->frameId))
            break;
        if (key->mods == 0)
            CtlFocusNext(hdr->frameId, CTL_FOCUS_SKIP_START, CtlFocusTabStop, 0);
        else if (key->mods == CTL_MOD_SHIFT)
            CtlFocusNext(hdr->frameId, CTL_FOCUS_SKIP_START | CTL_FOCUS_BACKWARD, CtlFocusTabStop,
                         0);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMouseMsg*>(arg)->button == 0 &&
            (hdr->styles & CTL_STYLE_TABSTOP))
            FrameSetFocus(hdr->frameId);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t CtlDefDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_POPUP_ACTIVE:
        if (ArgValue(arg))
            FocusIntoDialog(hdr->frameId);
        break;
    case FRAME_MSG_CREATE:
        ASSERTMSG(FrameHasClass(hdr->frameId, CtlDefDlgProc),
                  "FrameHasClass(frameId, CtlDefDlgProc)");
        break;
    case FRAME_MSG_ENABLED:
        CtlEnableDescendants(hdr->frameId, ArgValue(arg));
        break;
    case FRAME_MSG_FOCUS:
        // When no stop accepts, the walk wraps and still returns 1, so the result cannot tell
        // success. The focus is compared instead: if it still rests on the dialog, it is cleared.
        if (ArgValue(arg)) {
            CtlFocusNext(FirstChild(hdr->frameId), 0, CtlFocusTabStop, 0);
            if (FrameIsValid(hdr->frameId) && FrameGetFocus() == hdr->frameId)
                FrameSetFocus(0);
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
        FocusIntoDialog(hdr->frameId);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
