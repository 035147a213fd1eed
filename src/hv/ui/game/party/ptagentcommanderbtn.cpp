// The numbered check button that opens and closes a hero's or a pet's commander window.
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptint.h"

namespace {

constexpr uint32_t BUTTON_ART = 0x7E0201; // an id of ours: two 20 x 20 states side by side
constexpr float BUTTON_SIZE = 20;
constexpr uint32_t COLOR_DISABLED = 0xFFA0A0A0;
constexpr uint32_t COLOR_HOVER = 0xFFFFFF00;
constexpr uint32_t COLOR_PLAIN = 0xFFFFFFFF;

// Both lists are shared by all buttons of this class: class start loads them, class shutdown
// closes them, and paint skips a list that is null.
HFrameImageList s_imageList = nullptr;
HFrameImageList s_commanderBtnHighlightImageList = nullptr;

} // namespace

// Builds on the check button CtlBtnProc, which keeps the checked state; this procedure supplies
// the art, the label's look and the size, and passes other messages on to FrameDefProc.
uint32_t PtAgentCommanderBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->baseProc = CtlBtnProc;
        // The styles pointer may be null. The flags are ORed in, so those already set stay.
        if (query->styles)
            *query->styles |= CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_NO_MARK;
        return 0;
    }
    case FRAME_MSG_CLASS_START:
        // A second class start without a shutdown between would overwrite the handles and leak the
        // first lists.
        ASSERTMSG(!s_imageList, "!s_imageList");
        // Cells of 20 x 20 in a 40 x 20 image give two entries: 0 is drawn unchecked, 1 checked.
        s_imageList = UiCtlImageListLoad(2, 7, 0x12, {20, 20}, {40, 20}, BUTTON_ART, 2);
        s_commanderBtnHighlightImageList =
            UiCtlImageListLoad(21, 14, 0x100000, {32, 32}, {32, 32}, PT_ART_HIGHLIGHT, 1);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(s_imageList);
        HandleCloseIfOpen(s_commanderBtnHighlightImageList);
        // Nulling the handles lets a later class start pass its assert and keeps paint off closed
        // lists.
        s_imageList = s_commanderBtnHighlightImageList = nullptr;
        return 0;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        // Paint names the wanted layers as a bit mask: bit 1 here matches the layer 1 passed to
        // FrameAddImage, as bit 5 does for the hover highlight.
        if (s_imageList && (paint->layers & (1u << 1)))
            FrameAddImage(hdr->frameId, &paint->client, s_imageList,
                          CtlBtnIsChecked(hdr->frameId) ? 1 : 0, 1, nullptr);
        if (s_commanderBtnHighlightImageList && (paint->layers & (1u << 5)) &&
            FrameIsUnderMouse(hdr->frameId))
            FrameAddImage(hdr->frameId, &paint->client, s_commanderBtnHighlightImageList, 0, 5,
                          nullptr);
        // The base draws the number through the label message below.
        return FrameDefProc(hdr, arg, out);
    }
    case CTL_BTN_MSG_DRAW_LABEL: {
        const auto* msg = static_cast<const FrameTextMsg*>(arg);
        // Disabled is tested first, so a disabled button under the mouse keeps the grey label
        // instead of turning yellow.
        const uint32_t color = !FrameIsEnabled(hdr->frameId)     ? COLOR_DISABLED
                               : FrameIsUnderMouse(hdr->frameId) ? COLOR_HOVER
                                                                 : COLOR_PLAIN;
        // The message is const, so the shift is made on a copy of its rectangle.
        FrameRectF rect = msg->rect;
        rect.y1 -= 1; // one unit lower: frame y grows upward
        rect.y2 -= 1;
        FrameAddText(hdr->frameId, msg->text, msg->count, &rect,
                     FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER, FRAME_TEXT_STYLE_DEFAULT, msg->effects,
                     color, static_cast<FrameTextLayoutParams*>(msg->params),
                     static_cast<FrameModelList*>(msg->models), 6);
        return 0;
    }
    // Asks for the size of one cell of the button art.
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {BUTTON_SIZE, BUTTON_SIZE};
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
