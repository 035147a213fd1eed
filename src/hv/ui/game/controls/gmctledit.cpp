/*
 * Clears the key focus when an edit reports Enter, Escape or Tab, unless the matching class flag
 * is set, then hands the message on to the default handling.
 */
#include "hv/ui/game/controls/gmctledit.h"

#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"

uint32_t GmCtlEditFocusReleaseProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlEditProc;
        break;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(arg);
        static const struct {
            uint32_t notifyId, keep;
        } RELEASES[] = {{CTL_EDIT_NOTIFY_ENTER, GM_CTL_EDIT_KEEP_ON_ENTER},
                        {CTL_EDIT_NOTIFY_ESCAPE, GM_CTL_EDIT_KEEP_ON_ESCAPE},
                        {CTL_EDIT_NOTIFY_TAB, GM_CTL_EDIT_KEEP_ON_TAB}};
        // This runs before FrameDefProc, so the parent hears of the lost focus ahead of the
        // report.
        for (const auto& release : RELEASES)
            if (notify && notify->notifyId == release.notifyId && !(hdr->classFlags & release.keep))
                FrameSetFocus(0);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
