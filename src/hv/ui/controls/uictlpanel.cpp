// Decorating classes of the game's look: the tip panel (a bubble with an optional fill and
// close box), the inset panel, the header banner and the heading text. None keeps an
// instance; the tip panel's class slot holds its fill colour.
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlconst.h"
#include "hv/ui/controls/uictlint.h"

namespace {

// Draws bubbles, panels and banners around a frame's content and reserves room for them through
// the non-client insets. The tip's close box is the one interactive part: the hit test reports it,
// the non-client message notes its state and repaints its layer, and painting picks the image from
// that state. Its image list is shared by the tips and must exist from class start to class
// shutdown. Paint masks are bits of layer numbers, so mask 4 goes with layer 2.
constexpr uint32_t ART_TIP = 143005;
constexpr uint32_t ART_TIP_FILLED = 284000;
constexpr uint32_t ART_PANEL_OVERLAY = 144524;
constexpr uint32_t ART_PANEL_WELL = 156340;
constexpr uint32_t ART_PANEL_2 = 134696;
constexpr uint32_t ART_PANEL_4 = 134697;
constexpr uint32_t ART_PANEL_10 = 191395;
constexpr uint32_t ART_PANEL = 134698;
constexpr uint32_t ART_HEADER = 164469;
constexpr uint32_t TEXT_STYLE_HEADING = 8;
constexpr uint32_t HEADING_STYLE_PADDED = 0x20000;

// The list is returned by reference so that class start and shutdown can write the same static
// that painting reads.
HFrameImageList& TipCloseList() {
    static HFrameImageList s_closeImgList = nullptr;
    return s_closeImgList;
}

bool TipHasClose(const FrameMsgHdr* hdr) {
    return hdr->classFlags & UI_TIP_CLOSE;
}

void TipPaint(const FrameMsgHdr* hdr, const FramePaintMsg* paint) {
    uint32_t frameId = hdr->frameId;
    // A frame without a class slot is treated as having no fill.
    uint32_t fill = hdr->param ? uint32_t(*hdr->param) : 0;
    const FrameRectF& f = paint->frame;
    // The top byte is the alpha, so this passes exactly when alpha is not zero: 0x00FFFFFF draws
    // nothing, 0x01000000 does. The fill stays 2 units inside the frame on each side.
    if ((paint->layers & 1) && fill > 0xFFFFFF)
        CtlAddColorRect(frameId, {f.x1 + 2, f.y1 + 2, f.x2 - 2, f.y2 - 2}, fill, 0, nullptr);
    if (paint->layers & 2)
        UiCtlAddNineSlice(frameId, f, (fill >> 24) ? ART_TIP_FILLED : ART_TIP, UI_ART_32, 1);
    if ((paint->layers & 4) && TipHasClose(hdr)) {
        // A 16 by 16 box, 4 units in from the right and top edges. In a frame 100 wide starting at
        // 0 it spans 80 to 96. TipHitTest repeats these numbers, so both must change together.
        FrameRectF box = {f.x2 - 20, f.y2 - 20, f.x2 - 4, f.y2 - 4};
        FrameAddImage(frameId, &box, TipCloseList(), UiCtlNcCloseImage(frameId), 2, nullptr);
    }
}

void TipHitTest(const FrameMsgHdr* hdr, const FrameHitTestMsg* msg) {
    if (!TipHasClose(hdr))
        return;
    float w = msg->width, h = msg->height;
    // The far edges are excluded: with a width of 100, x 80 hits and 96 does not. A miss leaves
    // the result as it was.
    if (msg->x >= w - 20 && msg->x < w - 4 && msg->y >= h - 20 && msg->y < h - 4)
        *msg->result = UI_HIT_CLOSE;
}

uint32_t PanelArt(uint32_t flags) {
    // The order is the priority when several look flags are set: well, 2, 4, 10, then the plain
    // panel.
    if (flags & UI_PANEL_WELL)
        return ART_PANEL_WELL;
    if (flags & UI_PANEL_LOOK_2)
        return ART_PANEL_2;
    if (flags & UI_PANEL_LOOK_4)
        return ART_PANEL_4;
    return (flags & UI_PANEL_LOOK_10) ? ART_PANEL_10 : ART_PANEL;
}

void PanelPaint(const FrameMsgHdr* hdr, const FramePaintMsg* paint) {
    uint32_t flags = hdr->classFlags;
    bool overlay = flags & UI_PANEL_OVERLAY;
    // An overlay answers bit 0x200, which is layer 9; the other looks answer bit 1, which is layer
    // 0. The mask tested and the layer drawn on must stay in step.
    if (overlay ? !(paint->layers & 0x200) : !(paint->layers & 1))
        return;
    uint32_t art = overlay ? ART_PANEL_OVERLAY : PanelArt(flags);
    uint32_t layer = overlay ? 9 : 0;
    // The model is asked for just when the panel is faded. UiCtlFadeModel then shows the art at
    // alpha 0x80, about half, and releases the model.
    bool faded = flags & UI_PANEL_FADED;
    HandleRec* model = nullptr;
    uint32_t layerFlags = art == ART_PANEL_WELL ? 4 : 0;
    UiCtlAddNineSlice(hdr->frameId, paint->frame, art, UI_ART_32, layer, faded ? &model : nullptr,
                      layerFlags);
    UiCtlFadeModel(model, 0x80);
}

} // namespace

uint32_t UiCtlTipProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        // The 64 by 16 art has room for four images, but three are taken, matching the states
        // normal, under the mouse and pressed.
        UiCtlImageListOpen(&TipCloseList(), "!s_closeImgList", 0, {16, 16}, {64, 16}, ART_CLOSE, 3);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiCtlImageListClose(&TipCloseList());
        return 0;
    case FRAME_MSG_BASE_QUERY:
        return 0;
    case FRAME_MSG_PAINT:
        TipPaint(hdr, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        // With a close box the top inset grows from 9 to 20, the distance the box reaches down
        // from the top edge, so content does not run under it.
        UiCtlSetInsets(static_cast<float*>(out), 7, 9, 7, TipHasClose(hdr) ? 20 : 9);
        return 0;
    case FRAME_MSG_HIT_FRAME:
        TipHitTest(hdr, static_cast<const FrameHitTestMsg*>(arg));
        return 0;
    case FRAME_MSG_NONCLIENT: {
        const FrameNonClientMsg* nc = static_cast<const FrameNonClientMsg*>(arg);
        // The state is noted before the layer is invalidated, because painting reads it back
        // through UiCtlNcCloseImage. Mask 4 limits the repaint to the close box.
        UiCtlNcNote(hdr->frameId, nc);
        if (nc->changed & (1u << UI_HIT_CLOSE))
            FrameInvalidateLayers(hdr->frameId, 4);
        break;
    }
    case UI_MSG_SET_COLOR: {
        uint32_t color = *static_cast<const uint32_t*>(arg);
        // An unchanged colour causes no repaint. A changed one repaints the whole frame, since the
        // fill and the choice of bubble art both depend on it.
        if (hdr->param && color != *hdr->param) {
            *hdr->param = color;
            FrameInvalidate(hdr->frameId);
        }
        break;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        return 0;
    case FRAME_MSG_PAINT:
        PanelPaint(hdr, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        // An overlay reserves no room of its own, so the insets are left to the default handling.
        if (hdr->classFlags & UI_PANEL_OVERLAY)
            break;
        if (hdr->classFlags & UI_PANEL_WELL)
            UiCtlSetInsets(static_cast<float*>(out), 4, 9, 4, 10);
        else
            UiCtlSetInsets(static_cast<float*>(out), 6, 4, 6, 4);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_CREATE: {
        uint32_t white = 0xFFFFFFFF;
        CtlTextSetColor(hdr->frameId, &white);
        FrameSendMsg(hdr->frameId, CTLTEXT_MSG_SET_FLAGS, CtlValueArg(16), nullptr);
        FrameSetTextStyle(hdr->frameId, TEXT_STYLE_HEADING);
        return 0;
    }
    case FRAME_MSG_PAINT:
        // The banner is drawn on layer 2 when that layer is asked for; the text base paints
        // through the break.
        if (static_cast<const FramePaintMsg*>(arg)->layers & 4) {
            UiCtlAddNineSlice(hdr->frameId, static_cast<const FramePaintMsg*>(arg)->frame,
                              ART_HEADER, {512, 32}, 2);
        }
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        UiCtlSetInsets(static_cast<float*>(out), 12, 8, 12, 8);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlHeadingTextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameSetTextStyle(hdr->frameId, TEXT_STYLE_HEADING);
        return 0;
    case FRAME_MSG_NONCLIENT_INSETS: {
        // Padding is half a font height at top and bottom: a font height of 20 gives 10 each.
        // Without the style the text has no insets.
        float half = 0;
        if (hdr->styles & HEADING_STYLE_PADDED)
            half = FrameGetFontHeight(hdr->frameId) / 2;
        UiCtlSetInsets(static_cast<float*>(out), 0, half, 0, half);
        return 0;
    }
    }
    return FrameDefProc(hdr, arg, out);
}
