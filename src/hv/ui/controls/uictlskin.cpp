// Game skins of the engine controls: each names the engine control as its base and answers
// its draw and metric requests; every other message is the engine control's. The framed
// button is a tip panel around one compact game button.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/dialog/dlgapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlconst.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uictlkit.h"

namespace {

constexpr uint32_t ART_SCROLL_ARROWS = 134723;
constexpr uint32_t ART_SCROLL_ARROWS_HORZ = 134724;
constexpr uint32_t ART_SCROLL_TRACK = 134725;
constexpr uint32_t ART_SCROLL_TRACK_HORZ = 134726;
constexpr uint32_t ART_SCROLL_THUMB = 134727;
constexpr uint32_t ART_SCROLL_THUMB_HORZ = 134728;
constexpr uint32_t ART_SLIDER_TRACK = 134729;
constexpr uint32_t ART_SLIDER_TRACK_OFF = 205451;
constexpr uint32_t ART_SLIDER_THUMB = 134730;
constexpr uint32_t ART_SLIDER_THUMB_OFF = 205452;
constexpr uint32_t ART_DROP = 134713;
constexpr uint32_t ART_DROP_OFF = 300838;
constexpr uint32_t ART_DROP_OPEN = 134715;
constexpr uint32_t ART_DROP_POPUP = 134714;
// The code of the one button inside the framed button. It is used to find the child and also to
// tell its notifications from others.
constexpr uint32_t TIPBTN_CHILD = 0;
constexpr uint32_t LIST_ELEMENT_SELECTED = 1;
constexpr uint32_t LIST_HIGHLIGHT_LAYER = 4;

// The arrow images, shared by all game scroll bars. They are opened when the class starts and
// closed when it shuts down, so drawing an arrow is valid only in between.
struct ScrollLists {
    HFrameImageList plain = nullptr;
    HFrameImageList horizontal = nullptr;
};

ScrollLists& Arrows() {
    static ScrollLists s_lists;
    return s_lists;
}

// Images 0 and 1 are the released arrows of elements 2 and 1, and the pressed forms lie two
// further on, at 2 and 3. The bar is asked which element is held; the starting 0 matches neither
// arrow, so an unanswered query shows the released image.
uint32_t ScrollArrowImage(uint32_t frameId, uint32_t element) {
    uint32_t pressed = 0;
    FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &pressed);
    if (element == 1)
        return pressed == 1 ? 3 : 1;
    return pressed == 2 ? 2 : 0;
}

// Draw elements of the scroll bar; false for those left to the engine bar.
bool ScrollDraw(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    uint32_t frameId = hdr->frameId;
    bool horz = hdr->styles & CTL_SCROLL_STYLE_HORZ;
    switch (msg->element) {
    case 1:
    case 2:
        FrameAddImage(frameId, &msg->rect, horz ? Arrows().horizontal : Arrows().plain,
                      ScrollArrowImage(frameId, msg->element), msg->layer, msg->model);
        return true;
    case 3:
        UiCtlAddArt(frameId, msg->rect, horz ? ART_SCROLL_TRACK_HORZ : ART_SCROLL_TRACK, UI_ART_16,
                    7, 0, msg->layer, msg->model);
        return true;
    case 4:
        UiCtlAddNineSlice(frameId, msg->rect, horz ? ART_SCROLL_THUMB_HORZ : ART_SCROLL_THUMB,
                          UI_ART_16, msg->layer, msg->model);
        return true;
    default:
        return false;
    }
}

// Reads the enabled state while painting, so a change of state shows only after a repaint;
// UiCtlSliderProc asks for one when it gets FRAME_MSG_ENABLED.
bool SliderDraw(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    bool enabled = FrameIsEnabled(hdr->frameId);
    if (msg->element == 1) {
        UiCtlAddNineSlice(hdr->frameId, msg->rect,
                          enabled ? ART_SLIDER_TRACK : ART_SLIDER_TRACK_OFF, {32, 16}, msg->layer,
                          msg->model);
        return true;
    }
    if (msg->element == 2) {
        UiCtlAddArt(hdr->frameId, msg->rect, enabled ? ART_SLIDER_THUMB : ART_SLIDER_THUMB_OFF,
                    UI_ART_32, 7, 0, msg->layer, msg->model);
        return true;
    }
    return false;
}

// The list child exists only while the list is open, and that look wins over the enabled and
// disabled ones.
void DropListDraw(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    uint32_t frameId = hdr->frameId;
    uint32_t art = FrameGetChild(frameId, CTL_DROPLIST_LIST) ? ART_DROP_OPEN
                   : FrameIsEnabled(frameId)                 ? ART_DROP
                                                             : ART_DROP_OFF;
    UiCtlAddNineSlice(frameId, msg->rect, art, {128, 32}, 0);
    if (FrameIsUnderMouse(frameId)) {
        const FrameRectF& r = msg->rect;
        // The overlay lies 3 units inside the box on each side: a box from 0 to 200 gets one from
        // 3 to 197. It is added after the box so that it lies over it.
        UiCtlAddHoverOverlay(frameId, {r.x1 + 3, r.y1 + 3, r.x2 - 3, r.y2 - 3}, msg->layer);
    }
}

// Shared by the drop list and the list rows. It keeps the sender's text, rectangle, layout
// parameters and model list, adds effect bit 0x10 to the sender's effects, and takes only the
// colour and layout flags from the caller.
void AddSkinText(uint32_t frameId, const FrameTextMsg* msg, uint32_t layoutFlags, uint32_t color) {
    FrameAddText(frameId, msg->text, msg->count, &msg->rect, layoutFlags, FRAME_TEXT_STYLE_DEFAULT,
                 msg->effects | 0x10, color, static_cast<FrameTextLayoutParams*>(msg->params),
                 static_cast<FrameModelList*>(msg->models), 6);
}

// The framed button's create parameter is passed to the inner button unchanged, as its text.
void TipButtonCreate(const FrameMsgHdr* hdr, const void* arg) {
    uintptr_t text = static_cast<const FrameCreateMsg*>(arg)->createParam;
    // The low 12 style bits belong to the panel and are replaced by 0x280; the higher ones are
    // handed on. A frame made with 0x1000 gets a button with 0x1280.
    uint32_t styles = (hdr->styles & ~0xFFFu) | 0x280;
    uint32_t button = FrameCreate(hdr->frameId, styles, TIPBTN_CHILD, UiCtlBtnProc, text, nullptr);
    // The compact look is a class flag, not a style, so it can be set only once the button exists;
    // an id of 0 means creation failed.
    if (button)
        FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_COMPACT, 0);
}

// Keeps the inner button in step with the panel. Both frames also gain or lose their mouse flags,
// so that a disabled framed button takes no mouse input on its border either.
void TipButtonEnable(uint32_t frameId, uint32_t enabled) {
    uint32_t button = FrameGetChild(frameId, TIPBTN_CHILD);
    if (button)
        FrameEnable(button, enabled);
    // The button's id is 0 when there is no child, and that entry is skipped. The last two
    // arguments of FrameSetMouseFlags are the bits to set and the bits to clear, so disabling
    // clears all of them.
    for (uint32_t id : {frameId, button}) {
        if (!id)
            continue;
        if (enabled)
            FrameSetMouseFlags(id, FRAME_MOUSE_FLAGS_DEFAULT, 0);
        else
            FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
    }
}

} // namespace

uint32_t UiCtlScrollBarProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlScrollProc);
        return 0;
    case FRAME_MSG_CLASS_START:
        // A 64 by 16 sheet cut into 16 by 16 cells gives the four images, 0 to 3, that
        // ScrollArrowImage chooses from. The horizontal list must keep the same order, since one
        // function picks for both.
        UiCtlImageListOpen(&Arrows().plain, "!s_imgList", 17, {16, 16}, {64, 16}, ART_SCROLL_ARROWS,
                           4);
        UiCtlImageListOpen(&Arrows().horizontal, "!s_imgListHorz", 17, {16, 16}, {64, 16},
                           ART_SCROLL_ARROWS_HORZ, 4);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiCtlImageListClose(&Arrows().plain);
        UiCtlImageListClose(&Arrows().horizontal);
        return 0;
    case FRAME_MSG_DRAW_ELEMENT:
        // An element that ScrollDraw does not know leaves the switch and reaches the engine bar
        // through FrameDefProc.
        if (ScrollDraw(hdr, static_cast<const FrameDrawElementMsg*>(arg)))
            return 0;
        break;
    case CTL_SCROLL_MSG_SKIN_SIZES: {
        // The engine bar reads two sizes: thickness and arrow length.
        float* sizes = static_cast<float*>(out);
        // The caller must pass room for two floats in out.
        sizes[0] = 16, sizes[1] = 16;
        return 0;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlSliderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlSliderProc);
        return 0;
    case FRAME_MSG_DRAW_ELEMENT:
        if (SliderDraw(hdr, static_cast<const FrameDrawElementMsg*>(arg)))
            return 0;
        break;
    case FRAME_MSG_ENABLED:
        // The art depends on the enabled state, so a repaint is needed; the message then goes on,
        // so that the engine slider sees the change too.
        FrameInvalidate(hdr->frameId);
        break;
    case CTL_SLIDER_MSG_METRICS:
        *static_cast<CtlSliderMetrics*>(out) = {16, 32, 32};
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlViewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlViewProc);
        return 0;
    case CTL_VIEW_MSG_SCROLL_SKIN:
        *static_cast<FrameProc*>(out) = UiCtlScrollBarProc;
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlMsgDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, DlgMsgProc);
        return 0;
    case DLG_MSG_SKIN_QUERY:
        *static_cast<DlgMsgSkin*>(out) = {UiCtlBtnProc, UiCtlViewProc};
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlEditProc);
        return 0;
    case FRAME_MSG_CREATE:
        // The edit box look is a second class added to the same frame, not the base. The engine
        // edit stays the base and keeps answering the text messages.
        FrameAddClass(hdr->frameId, UiCtlEditBoxProc, 0);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlDropListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlDropListProc);
        return 0;
    case FRAME_MSG_DRAW_ELEMENT:
        // Only element 0, the box itself, is drawn here; other elements are left to the engine
        // control.
        if (static_cast<const FrameDrawElementMsg*>(arg)->element != 0)
            break;
        DropListDraw(hdr, static_cast<const FrameDrawElementMsg*>(arg));
        return 0;
    case FRAME_MSG_ENABLED:
    case FRAME_MSG_HOVER:
        // DropListDraw picks its art from the enabled state and adds the overlay under the mouse,
        // so either change needs a repaint before the message goes on.
        FrameInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        UiCtlSetInsets(static_cast<float*>(out), 14, 9, 36, 11); // room for the arrow on the right
        return 0;
    case CTL_DROPLIST_MSG_SKIN:
        *static_cast<CtlDropListSkin*>(out) = {UiCtlDropListPopupProc, 4, -4, 5, -5};
        return 0;
    case CTL_DROPLIST_MSG_DRAW_TEXT: {
        const FrameTextMsg* msg = static_cast<const FrameTextMsg*>(arg);
        bool enabled = FrameIsEnabled(hdr->frameId);
        // Adds layout bit 4 to the flags the engine chose and greys the text when the control is
        // disabled.
        AddSkinText(hdr->frameId, msg, msg->layoutFlags | 4, enabled ? 0xFFFFFFFF : COLOR_TEXT_OFF);
        return 0;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlDropListPopupProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        // The base is the game list, not the engine's, so row colours, metrics and the selected
        // row's highlight come from UiCtlListProc. Only the background and the insets differ.
        UiCtlSetBase(arg, UiCtlListProc);
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameDrawElementMsg* msg = static_cast<const FrameDrawElementMsg*>(arg);
        // The selected row's element must pass through to UiCtlListProc, or the pop-up would lose
        // its highlight.
        if (msg->element != 0)
            break;
        UiCtlAddNineSlice(hdr->frameId, msg->rect, ART_DROP_POPUP, UI_ART_32, msg->layer);
        return 0;
    }
    case FRAME_MSG_NONCLIENT_INSETS:
        UiCtlSetInsets(static_cast<float*>(out), 4, 4, 4, 2);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlListProc);
        return 0;
    case CTL_LIST_MSG_METRICS:
        *static_cast<CtlListMetrics*>(out) = {UiCtlScrollBarProc, 4, 2, 4, 2, 2, 2};
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameDrawElementMsg* msg = static_cast<const FrameDrawElementMsg*>(arg);
        if (msg->element != LIST_ELEMENT_SELECTED)
            break;
        const FrameRectF& r = msg->rect;
        // Grows the row by 3 on the left, 5 on the right and 1 above and below, so a row from 10
        // to 100 gives 7 to 105. The 0 and 1 ask for the active form without the highlighted one,
        // and the layer is fixed, not the message's.
        UiArtDrawHighlight(hdr->frameId, {r.x1 - 3, r.y1 - 1, r.x2 + 5, r.y2 + 1}, 0, 1,
                           LIST_HIGHLIGHT_LAYER, msg->model);
        return 0;
    }
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_DISABLED:
    case CTL_LIST_MSG_DRAW_SELECTED: {
        const FrameTextMsg* msg = static_cast<const FrameTextMsg*>(arg);
        // The three messages carry the same data and differ only in the colour of the row's text.
        uint32_t color = hdr->msgId == CTL_LIST_MSG_DRAW_TEXT       ? COLOR_TEXT
                         : hdr->msgId == CTL_LIST_MSG_DRAW_DISABLED ? COLOR_TEXT_OFF
                                                                    : COLOR_TEXT_SELECTED;
        AddSkinText(hdr->frameId, msg, msg->layoutFlags, color);
        return 0;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlTipButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, UiCtlTipProc);
        return 0;
    case FRAME_MSG_CREATE:
        TipButtonCreate(hdr, arg);
        return 0;
    case FRAME_MSG_ENABLED:
        // The button is updated first, then the message goes on to the tip panel.
        TipButtonEnable(frameId, uint32_t(CtlArg(arg)));
        break;
    case FRAME_MSG_NONCLIENT_INSETS: {
        // The panel must fill in its insets before they are reduced. Each side loses 2, so the
        // plain panel's 7, 9, 7, 9 become 5, 7, 5, 7.
        uint32_t result = FrameDefProc(hdr, arg, out);
        float* insets = static_cast<float*>(out);
        for (int i = 0; i < 4; ++i)
            insets[i] -= 2;
        return result;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        uint32_t button = FrameGetChild(frameId, TIPBTN_CHILD);
        *msg->desired =
            button ? FrameMeasure(button, {msg->availWidth, msg->availHeight}) : FramePoint{0, 0};
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* msg = static_cast<const FrameNotifyMsg*>(arg);
        // Raises the button's own notifications again in the frame's name, so that the parent sees
        // the framed button as the sender. Codes below FRAME_NOTIFY_EX and other children go to
        // the panel.
        if (msg->childCode == TIPBTN_CHILD && msg->notifyId >= FRAME_NOTIFY_EX) {
            FrameNotify(frameId, msg->notifyId, msg->param1, msg->param2);
            return 0;
        }
        break;
    }
    }
    // Control messages in this range go to the button and not to the panel, so callers can treat
    // the framed button like a plain one. Without a button the answer is 0. Messages outside the
    // range fall through to the panel.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < UI_GAME_EVENT_FIRST) {
        uint32_t button = FrameGetChild(frameId, TIPBTN_CHILD);
        return button ? FrameSendMsg(button, hdr->msgId, arg, out) : 0;
    }
    return FrameDefProc(hdr, arg, out);
}
