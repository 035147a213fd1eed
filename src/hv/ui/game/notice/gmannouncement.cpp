/*
 * Builds a dialog frame that holds one scroll view, with marked-up text as the view's page. The
 * caller's create parameter is the coded text itself and must not be null. Messages handled here
 * still go on to FrameDefProc.
 */
#include "hv/ui/game/notice/gmannouncement.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

constexpr uint32_t ANNOUNCEMENT_VIEW_STYLE = 0x20080;

} // namespace

uint32_t AnnouncementProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefDlgProc;
        break;
    case FRAME_MSG_CREATE: {
        const auto* msg = static_cast<const FrameCreateMsg*>(arg);
        ASSERTMSG(msg && msg->createParam, "msg.createParam");
        // The marked-up text takes a record whose first field is its coded text.
        const char16_t* text[1] = {reinterpret_cast<const char16_t*>(msg->createParam)};
        // page and text live on the stack, so the pointers handed to FrameCreate hold good only
        // until this case ends.
        const CtlViewPageDesc page = {0, CtlTextMlProc, reinterpret_cast<uintptr_t>(text)};
        FrameCreate(hdr->frameId, ANNOUNCEMENT_VIEW_STYLE, GM_ANNOUNCEMENT_VIEW, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
