// The interface's text button: the engine's text button (its text drawn, notification 6 on a
// click) under the interface's name.
#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"

uint32_t UiCtlTextButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlTextBtnProc;
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}
