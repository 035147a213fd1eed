// The panel that covers a template list while its type is loading: the tip look, no content.
#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/templates/templatesapi.h"

uint32_t TemplatesWaitProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto* params =
            reinterpret_cast<const uint32_t*>(static_cast<const FrameCreateMsg*>(arg)->createParam);
        ASSERTMSG(params, "createParam");
        ASSERTMSG(params[0] < ACCOUNT_TEMPLATE_TYPES,
                  "createParam.templateType < ACCOUNT_TEMPLATE_TYPES");
        ASSERTMSG(params[1] < TEMPLATES_WAIT_TYPES, "createParam.waitType < TEMPLATES_WAIT_TYPES");
        FrameAddClass(hdr->frameId, UiCtlTipProc, 0);
    }
    return FrameDefProc(hdr, arg, out);
}
