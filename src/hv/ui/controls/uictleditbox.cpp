// The game edit's box class is not built yet: it adds no look of its own and says so once.
#include "base/rtl/log.h"
#include "hv/ui/controls/uictlapi.h"

uint32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    static bool s_logged = false;
    if (hdr->msgId == FRAME_MSG_CREATE && !s_logged) {
        s_logged = true;
        LogMsgA(2, "Ui: the game edit box look is not available; edits draw plain");
    }
    if (hdr->msgId == FRAME_MSG_BASE_QUERY || hdr->msgId == FRAME_MSG_CLASS_START ||
        hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN)
        return 0;
    return FrameDefProc(hdr, arg, out);
}
