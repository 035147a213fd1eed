// Skins of the lists that drop from controls: the autocomplete edit's suggestion list and its
// rows (also the input-method candidate rows), and the page control's tabs and page body.
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlconst.h"
#include "hv/ui/controls/uictlint.h"

namespace {

// Supplies art, insets and text colours for drop-down lists and paged controls. Each procedure
// answers the messages that shape its look and passes the rest to its base. The autocomplete edit
// names the list and row procedures in its list settings, and the page names the body and tab
// procedures in its metrics, which is how the controls come to use them. Nothing is stored between
// messages: selection, hover, checked state and opening direction are asked of the frame each
// time.
constexpr uint32_t ART_SUGGEST_LIST = 142998;
constexpr uint32_t ART_TAB_CHECKED = 134721;
constexpr uint32_t ART_TAB = 134722;
constexpr uint32_t ART_PAGE_BODY = 134720;
constexpr uint32_t LAYER_ROW_HIGHLIGHT = 5;
constexpr uint32_t LAYER_TEXT = 6;
// This is bit 5, the paint bit of LAYER_ROW_HIGHLIGHT, so the two constants must change together.
constexpr uint32_t PAINT_ROW_BACKGROUND = 0x20;

void AddText(uint32_t frameId, const FrameTextMsg* msg, uint32_t layoutFlags, uint32_t effects,
             uint32_t color) {
    FrameAddText(frameId, msg->text, msg->count, &msg->rect, layoutFlags, FRAME_TEXT_STYLE_DEFAULT,
                 effects, color, static_cast<FrameTextLayoutParams*>(msg->params),
                 static_cast<FrameModelList*>(msg->models), LAYER_TEXT);
}

uint32_t RowColor(uint32_t frameId) {
    // Disabled is tested first, so a selected row that is disabled still shows the off colour.
    if (!FrameIsEnabled(frameId))
        return COLOR_TEXT_OFF;
    return CtlTextSelectableIsSelected(frameId) ? COLOR_TEXT_SELECTED : COLOR_TEXT;
}

// A list drawn above the middle of its parent opens upward: its art turns over.
bool OpensUpward(uint32_t frameId) {
    uint32_t parent = FrameGetParent(frameId);
    if (!parent)
        return false;
    FramePoint pos, size, parentSize;
    FrameGetRect(frameId, &pos, &size, &parentSize, nullptr);
    // The list's own centre is mapped into the parent, where y grows upward. A list 60 high whose
    // centre lands at y 150 in a parent 200 high is past 100 and opens upward; one exactly at the
    // middle does not.
    FramePoint centre = FrameMapPoint(frameId, {size.x / 2, size.y / 2}, parent);
    return centre.y > parentSize.y / 2;
}

void SuggestDraw(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    FrameRectF rect = msg->rect;
    // Swapping y1 and y2 hands the nine-slice an upside-down rectangle, which is what turns the
    // art over.
    if (OpensUpward(hdr->frameId)) {
        float y1 = rect.y1;
        rect.y1 = rect.y2, rect.y2 = y1;
    }
    UiCtlAddNineSlice(hdr->frameId, rect, ART_SUGGEST_LIST, UI_ART_32, msg->layer, msg->model);
}

} // namespace

uint32_t UiCtlSelectableTextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlTextSelectableProc);
        return 0;
    case FRAME_MSG_NONCLIENT_INSETS:
        UiCtlSetInsets(static_cast<float*>(out), 1, 0, 1, 2);
        return 0;
    case FRAME_MSG_HOVER:
        // Hover is read while the background is drawn, so a change needs a repaint. The break lets
        // the base see the message too.
        FrameInvalidate(frameId);
        break;
    case CTL_TEXTSEL_MSG_DRAW_TEXT:
    case CTL_TEXTSEL_MSG_DRAW_NUMBER: {
        const FrameTextMsg* msg = static_cast<const FrameTextMsg*>(arg);
        // Effect bits are added to those of the message: 16 for text, 17 for a number, and 19 (17
        // | 2) for a number whose parent is an input-method candidate list.
        uint32_t format = hdr->msgId == CTL_TEXTSEL_MSG_DRAW_TEXT ? 16 : 17;
        if (hdr->msgId == CTL_TEXTSEL_MSG_DRAW_NUMBER &&
            FrameHasClass(FrameGetParent(frameId), UiCtlImeCandProc))
            format |= 2;
        AddText(frameId, msg, msg->layoutFlags | 4, msg->effects | format, RowColor(frameId));
        return 0;
    }
    case CTL_TEXTSEL_MSG_DRAW_BACKGROUND: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        // Returning here, as after drawing, keeps the base from painting a background of its own.
        if (!(paint->layers & PAINT_ROW_BACKGROUND))
            return 0;
        bool selected = CtlTextSelectableIsSelected(frameId);
        // A row that cannot be selected shows no hover, though it may still be drawn as selected.
        bool hover = CtlTextSelectableIsSelectable(frameId) && FrameIsUnderMouse(frameId);
        UiArtDrawHighlight(frameId, paint->frame, hover, selected, LAYER_ROW_HIGHLIGHT, nullptr);
        return 0;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlSuggestListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameDrawElementMsg* msg = static_cast<const FrameDrawElementMsg*>(arg);
        // Element 0 is the one skinned here; others fall through to UiCtlViewProc.
        if (msg->element != 0)
            break;
        SuggestDraw(hdr, msg);
        return 0;
    }
    case FRAME_MSG_NONCLIENT_INSETS:
        // The insets turn over with the art in SuggestDraw: the narrow inset of 2 is at the top
        // when the list opens downward and at the bottom when it opens upward.
        if (OpensUpward(hdr->frameId))
            UiCtlSetInsets(static_cast<float*>(out), 4, 2, 4, 4);
        else
            UiCtlSetInsets(static_cast<float*>(out), 4, 4, 4, 2);
        return 0;
    }
    // This class extends another procedure by calling it directly. The base query is not answered
    // above, so it goes to UiCtlViewProc as well.
    return UiCtlViewProc(hdr, arg, out);
}

uint32_t UiCtlAutoCompleteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlEditAutocompleteProc);
        return 0;
    case FRAME_MSG_CREATE:
        // The game's edit box look is added as a further class on the same frame, on top of the
        // autocomplete base.
        FrameAddClass(hdr->frameId, UiCtlEditBoxProc, 0);
        return 0;
    case CTL_EDITAC_MSG_LIST_SETTINGS:
        *static_cast<CtlEditAcListSettings*>(out) = {
            UiCtlSelectableTextProc, UiCtlSuggestListProc, 1.0f, -1.0f, 0, 0, 100.0f};
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlPageProc);
        return 0;
    case FRAME_MSG_NONCLIENT_INSETS:
        UiCtlSetInsets(static_cast<float*>(out), 0, 0, 0, 0);
        return 0;
    case CTL_PAGE_MSG_METRICS:
        // Argument 0 gets the game's procedures and sizes. For other values the whole record is
        // zeroed, so the caller does not read leftover memory.
        if (CtlArg(arg) == 0)
            *static_cast<CtlPageMetrics*>(out) = {
                UiCtlPageBodyProc, UiCtlPageTabProc, 8, 0, -2, 26, 0};
        else
            *static_cast<CtlPageMetrics*>(out) = {};
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlPageTabProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        // Bit 0 stands for layer 0, where the art goes. The base still runs afterwards through the
        // break.
        if (static_cast<const FramePaintMsg*>(arg)->layers & 1)
            UiCtlAddNineSlice(frameId, static_cast<const FramePaintMsg*>(arg)->frame,
                              CtlBtnIsChecked(frameId) ? ART_TAB_CHECKED : ART_TAB, UI_ART_32, 0);
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        // Both cases take 16 in height (4 + 12 and 2 + 14), so checking a tab leaves its content
        // height alone and just raises the label by 2.
        if (CtlBtnIsChecked(frameId))
            UiCtlSetInsets(static_cast<float*>(out), 16, 4, 16, 12);
        else
            UiCtlSetInsets(static_cast<float*>(out), 16, 2, 16, 14);
        return 0;
    case CTL_BTN_MSG_DRAW_LABEL: {
        const FrameTextMsg* msg = static_cast<const FrameTextMsg*>(arg);
        // The text colour depends on enabled state alone; a checked tab is told apart by its art
        // and insets.
        AddText(frameId, msg, msg->layoutFlags, msg->effects | 0x40,
                FrameIsEnabled(frameId) ? 0xFFFFFFFF : COLOR_TEXT_OFF);
        return 0;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlPageBodyProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        if (static_cast<const FramePaintMsg*>(arg)->layers & 1)
            UiCtlAddNineSlice(hdr->frameId, static_cast<const FramePaintMsg*>(arg)->frame,
                              ART_PAGE_BODY, UI_ART_32, 0);
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        // Insets run left, bottom, right, top, so the body keeps 12 free at the top and 8 on the
        // other sides.
        UiCtlSetInsets(static_cast<float*>(out), 8, 8, 8, 12);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}
