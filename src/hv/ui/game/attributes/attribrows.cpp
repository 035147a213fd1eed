// The row-end flags the factions' and the titles' lists give their rows.
#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/attributes/attribshared.h"

namespace attrib {

// Hidden rows get flags 0, so the end marks fall on visible rows: hidden, shown, shown gives none,
// first, last. A single shown row gets both.
void MarkEnds(uint32_t list) {
    uint32_t first = 0, last = 0, id = 0, code = 0;
    CtlFrameListFindShownItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
    CtlFrameListFindShownItem(list, CTL_FRAMELIST_LAST, 0, &last, &code);
    CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &id, &code);
    while (id) {
        uint32_t flags = 0;
        if (FrameIsShown(id))
            flags = (id == first ? ATTRIB_ROW_FIRST : 0) | (id == last ? ATTRIB_ROW_LAST : 0);
        FrameSendMsg(id, ATTRIB_ROW_MSG_FLAGS, reinterpret_cast<const void*>(uintptr_t(flags)),
                     nullptr);
        // Saved because the next search writes to code; id is zeroed so that finding nothing ends
        // the loop.
        const uint32_t current = code;
        id = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, current, &id, &code);
    }
}

} // namespace attrib
