// Dispatch of the game windows' instance template: one switch over the frame message ids
// with a slot; ids without one, and every id from FRAME_MSG_EX up, go straight down the chain.
#include "hv/ui/controls/uictlinstance.h"

namespace {

// For these messages the pointer argument is itself the number, such as the enabled or shown flag,
// and must not be dereferenced.
uint32_t ValueOf(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

// The cast is unchecked: the message id in the switch below is what decides the record type, so
// each case must name the right one.
template <class M> const M* As(const void* arg) {
    return static_cast<const M*>(arg);
}

// Handlers return nothing, so they cannot stop a message from going on. The close query, the
// insets and the notification answer by writing through out.
void CallHandler(UiCtlInstance* ui, uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case FRAME_MSG_UPDATE:
        return ui->OnPreRenderUpdate(As<FrameUpdateMsg>(arg));
    case FRAME_MSG_TICK:
        return ui->OnTick(As<FrameTickMsg>(arg));
    case FRAME_MSG_DRAW_ELEMENT:
        return ui->OnDrawElement(As<FrameDrawElementMsg>(arg));
    case FRAME_MSG_CHAR:
        return ui->OnKeyCommand(arg);
    case FRAME_MSG_CLOSE_QUERY:
        return ui->OnCloseQuery(static_cast<uint32_t*>(out));
    case FRAME_MSG_PAINT:
        return ui->OnPaint(As<FramePaintMsg>(arg));
    case FRAME_MSG_CREATE:
        return ui->OnCreate(As<FrameCreateMsg>(arg));
    case FRAME_MSG_DESTROY:
        return ui->OnDestroy();
    case FRAME_MSG_ENABLED:
        return ui->OnEnable(ValueOf(arg));
    case FRAME_MSG_NONCLIENT_INSETS:
        return ui->OnNonClientInsets(static_cast<float*>(out));
    case FRAME_MSG_KEY_DOWN:
        return ui->OnKeyDown(As<FrameKeyMsg>(arg));
    case FRAME_MSG_KEY_REMAP:
        return ui->OnKeyRemap();
    case FRAME_MSG_FONT_SET:
        return ui->OnLanguageChange(arg);
    case FRAME_MSG_MOUSE_DOWN:
        return ui->OnMouseDown(As<FrameMouseMsg>(arg));
    case FRAME_MSG_HOVER:
        return ui->OnMouseHover(ValueOf(arg));
    case FRAME_MSG_MOUSE_MOVE:
        return ui->OnMouseMove(As<FrameMouseMsg>(arg));
    case FRAME_MSG_MOUSE_UP:
        return ui->OnMouseUp(As<FrameMouseMsg>(arg));
    case FRAME_MSG_POSTED:
        return ui->OnEventNotice(arg);
    case FRAME_MSG_CHILD_NOTIFY:
        return ui->OnChildNotify(As<FrameNotifyMsg>(arg));
    // A handler that sets the output to 1 keeps the notification from the parent.
    case FRAME_MSG_NOTIFY:
        return ui->OnNotify(As<FrameNotifyMsg>(arg), static_cast<uint32_t*>(out));
    case FRAME_MSG_AFTER_LAYOUT:
        return ui->OnAfterLayout(As<FrameAfterLayoutMsg>(arg));
    case FRAME_MSG_RENDER_ALL:
        return ui->OnRender(As<float>(arg));
    case FRAME_MSG_RENDER:
        return ui->OnCustomDraw(As<FrameRenderMsg>(arg));
    case FRAME_MSG_SHOWN:
        return ui->OnShow(ValueOf(arg));
    case FRAME_MSG_LAYOUT:
        return ui->OnLayout(As<FrameLayoutMsg>(arg));
    case FRAME_MSG_MEASURE:
        return ui->OnMeasure(As<FrameMeasureMsg>(arg));
    case FRAME_MSG_DECODED_TEXT:
        return ui->OnTextDecoded(arg);
    case FRAME_MSG_TIMER:
        return ui->OnTimer(As<FrameMsgTimer>(arg));
    default:
        return;
    }
}

} // namespace

// The slot holds the address as a UiCtlInstance pointer, not as the derived type, so the cast back
// must name the same type. A missing slot and an empty slot are both fatal.
UiCtlInstance* UiCtlInstanceGet(const FrameMsgHdr* hdr) {
    ASSERTMSG(hdr->param, "hdr.param");
    UiCtlInstance* ptr = reinterpret_cast<UiCtlInstance*>(*hdr->param);
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

uint32_t UiCtlInstanceDispatch(UiCtlInstance* instance, const FrameMsgHdr* hdr, const void* arg,
                               void* out) {
    // The handler may destroy its own frame and the instance with it, so instance must not be used
    // after this call.
    CallHandler(instance, hdr->msgId, arg, out);
    // The result is FrameDefProc's alone; the handler has no part in it.
    return FrameDefProc(hdr, arg, out);
}
