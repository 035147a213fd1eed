#include "engine/controls/ctlapi.h"

uint32_t CtlDefProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        const FrameBaseQueryMsg* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->baseProc = FrameRootProc;
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}
