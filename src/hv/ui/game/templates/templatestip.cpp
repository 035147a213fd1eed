// A stored template's tooltip: its summary in tooltip mode, sized as the summary is.
#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/templates/templatesapi.h"

namespace {

constexpr uint32_t TIP_SUMMARY_STYLE = 0x2280;
constexpr uint32_t SUMMARY_CODE = 0;

// What the creator passes by pointer as the create parameter. It is read only while the frame is
// created. The template id must not be 0.
struct TipParams {
    uint32_t templateId;
    uint32_t agent;
};

void Create(uint32_t frame, const TipParams* params) {
    ASSERTMSG(params, "createParam");
    ASSERTMSG(params->templateId, "createParam.templateId");
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
    FrameAddClass(frame, UiCtlTipProc, 0);
    const uint32_t summary =
        FrameCreate(frame, TIP_SUMMARY_STYLE, SUMMARY_CODE, TemplatesSummaryProc, 0, nullptr);
    // The target goes before the template, so the profession line can be checked against the agent
    // as soon as the template is shown.
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TARGET,
                 reinterpret_cast<const void*>(uintptr_t(params->agent)), nullptr);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_STORED,
                 reinterpret_cast<const void*>(uintptr_t(params->templateId)), nullptr);
}

} // namespace

// Size and layout are handed to the single summary child, so the tooltip follows whatever the
// summary needs for its template or its error.
uint32_t TemplatesTipProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr->frameId, reinterpret_cast<const TipParams*>(
                                 static_cast<const FrameCreateMsg*>(arg)->createParam));
        break;
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = FrameMeasure(FrameGetChild(hdr->frameId, SUMMARY_CODE),
                                     {msg->availWidth, msg->availHeight});
        // Returns without the default handler, so the summary's size stands as the answer.
        // Creation and layout do go on to it.
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        // The summary fills the whole client area, with no margin of its own here.
        FrameSetRect(FrameGetChild(hdr->frameId, SUMMARY_CODE), {0, 0},
                     {msg->clientWidth, msg->clientHeight});
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
