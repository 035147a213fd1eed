// Tooltip procedures: a marked-up text inside the game's tip panel, sized to a width limit
// chosen by the tooltip's style. The provider tip asks its provider for the text again
// whenever a message it hears says the text changed.
#include <new>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

constexpr uint32_t TIP_TEXT_STYLES = FRAME_STYLE_FILL | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TIP_TEXT_CHILD = 0;

// What a tip frame keeps between messages, reached through the slot at hdr->param. The provider
// stays null for a plain text tip; when there is one, the instance owns it and Free destroys it.
struct TipInstance {
    uint32_t frameId = 0;
    UiTipProvider* provider = nullptr;
};

TipInstance* TipGet(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<TipInstance*>(*hdr->param) : nullptr;
}

TipInstance* Create(const FrameMsgHdr* hdr) {
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    // Built in memory from MemNew, which is why Free calls the destructor by hand and returns the
    // block with MemDelete; a plain delete would not match.
    TipInstance* obj = new (MemNew(sizeof(TipInstance))) TipInstance;
    obj->frameId = hdr->frameId;
    *hdr->param = reinterpret_cast<uintptr_t>(obj);
    return obj;
}

void Free(const FrameMsgHdr* hdr) {
    TipInstance* obj = TipGet(hdr);
    // Nothing to do when the create never got as far as making an instance.
    if (!obj)
        return;
    if (obj->provider)
        obj->provider->Destroy(1);
    obj->~TipInstance();
    MemDelete(obj);
    *hdr->param = 0;
}

uint32_t MakeText(uint32_t frameId) {
    uint32_t text =
        FrameCreate(frameId, TIP_TEXT_STYLES, TIP_TEXT_CHILD, CtlTextMlProc, 0, nullptr);
    // The text takes no mouse input of its own.
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    return text;
}

// A null text leaves the old one standing; it does not clear the tip.
void SetText(uint32_t frameId, const char16_t* coded) {
    uint32_t text = FrameGetChild(frameId, TIP_TEXT_CHILD);
    if (text && coded)
        FrameSendMsg(text, CTL_TEXTML_MSG_SET_TEXT, coded, nullptr);
}

// Narrow wins when both styles are set; with neither the limit is 400.
float WidthLimit(uint32_t styles) {
    if (styles & UI_TIP_STYLE_NARROW)
        return 200;
    return (styles & UI_TIP_STYLE_WIDE) ? 600 : 400;
}

void TipMeasure(const FrameMsgHdr* hdr, const FrameMeasureMsg* msg) {
    uint32_t text = FrameGetChild(hdr->frameId, TIP_TEXT_CHILD);
    if (!text)
        return;
    float limit = WidthLimit(hdr->styles);
    // With no width style, 300 available stays 300 and 1000 becomes 400.
    float width = msg->availWidth < limit ? msg->availWidth : limit;
    *msg->desired = FrameMeasure(text, {width, msg->availHeight});
}

// The parts both procedures share; false for a message they leave to the caller.
bool Common(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
    // Base query, destroy and measure end here for both procedures, so a provider's Message never
    // sees them.
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlTipProc;
        *result = FrameDefProc(hdr, arg, out);
        return true;
    case FRAME_MSG_DESTROY:
        // The instance goes before the default handling, and its slot is zeroed, so a later
        // message finds none.
        Free(hdr);
        *result = FrameDefProc(hdr, arg, out);
        return true;
    case FRAME_MSG_MEASURE:
        *result = FrameDefProc(hdr, arg, out);
        // Has to follow the default procedure, whose size it overwrites. Without a text child the
        // default size stands.
        TipMeasure(hdr, static_cast<const FrameMeasureMsg*>(arg));
        return true;
    default:
        return false;
    }
}

void ProviderCreate(const FrameMsgHdr* hdr, const FrameCreateMsg* msg) {
    ASSERTMSG(msg->createParam, "msg.createParam");
    const UiTipProviderParams* params =
        reinterpret_cast<const UiTipProviderParams*>(msg->createParam);
    ASSERTMSG(params->factory, "createParam.factory");
    TipInstance* obj = Create(hdr);
    obj->provider = params->factory(params);
    uint32_t frameId = hdr->frameId;
    // The child has to exist before SetText, which looks it up and does nothing when it is
    // missing.
    MakeText(frameId);
    // A factory may return null; the tip then stays empty and registers for nothing.
    if (!obj->provider)
        return;
    SetText(frameId, obj->provider->Text());
    std::vector<uint32_t> ids;
    obj->provider->Subscriptions(&ids);
    // Without this, the broadcasts the provider depends on would not reach the frame, and its text
    // would never be refreshed.
    for (uint32_t id : ids)
        FrameRegisterMsg(frameId, id);
}

} // namespace

uint32_t UiTipTextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t result = 0;
    if (Common(hdr, arg, out, &result))
        return result;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const FrameCreateMsg* msg = static_cast<const FrameCreateMsg*>(arg);
        ASSERTMSG(msg->createParam, "msg.createParam");
        Create(hdr);
        MakeText(hdr->frameId);
        // The create parameter is the coded text itself, not a record as for the provider tip.
        SetText(hdr->frameId, reinterpret_cast<const char16_t*>(msg->createParam));
    }
    return FrameDefProc(hdr, arg, out);
}

void UiTipSetText(uint32_t frameId, uint32_t styles, const char16_t* coded) {
    ASSERTMSG(coded, "coded");
    // The size is passed in bytes and includes the terminator: "ab" is 3 units, so 6 bytes.
    const size_t units = std::char_traits<char16_t>::length(coded) + 1;
    FrameSetTooltip(frameId, styles, UiTipTextProc, coded, uint32_t(units * sizeof(char16_t)));
}

uint32_t UiTipProviderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t result = 0;
    if (Common(hdr, arg, out, &result))
        return result;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ProviderCreate(hdr, static_cast<const FrameCreateMsg*>(arg));
        // Returns here so that the provider is not also asked about the create message.
        return FrameDefProc(hdr, arg, out);
    }
    TipInstance* obj = TipGet(hdr);
    // Message may destroy the frame, and the instance and provider go with it. The id is kept so
    // that validity can be tested before obj is used again, which makes the order of the
    // conditions below matter.
    uint32_t frameId = hdr->frameId;
    if (obj && obj->provider && obj->provider->Message(hdr, arg, out) && FrameIsValid(frameId))
        SetText(frameId, obj->provider->Text());
    // A frame that is gone must not reach the default procedure, so the result is then 0.
    return FrameIsValid(frameId) ? FrameDefProc(hdr, arg, out) : 0;
}
