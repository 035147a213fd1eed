// The edit box class every game edit carries: its background, caret, selection, input-method
// indicator and text colours, and the game's input-method windows. The IME candidate and
// reading skins put the inset panel around the engine windows.
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/event/eventapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlconst.h"
#include "hv/ui/controls/uictlint.h"

namespace {

constexpr uint32_t ART_EDIT = 134716;
constexpr uint32_t ART_EDIT_FOCUS = 134717;
constexpr uint32_t ART_IME_INDICATOR = 8959;
constexpr uint32_t COLOR_CARET = 0xFFF0F0F0;
constexpr uint32_t COLOR_SELECTION = 0x60A096DC;
constexpr uint32_t TEXT_EDIT_TIP = 42;
constexpr uint32_t ELEMENT_BACKGROUND = 0;
constexpr uint32_t ELEMENT_CARET = 1;
constexpr uint32_t ELEMENT_IME = 12;
constexpr uint32_t ELEMENT_SELECTION = 13;
// The upper 16 bits of the input-method state hold the mode, so a state below 0x10000 has mode 0.
constexpr uint32_t IME_STATE_MODE_SHIFT = 16;

// One handle serves all edit boxes. It is returned by reference because class start and class
// shutdown pass its address to the open and close helpers, while drawing just reads it.
HFrameImageList& IndicatorList() {
    static HFrameImageList s_imeIndicatorImgList = nullptr;
    return s_imeIndicatorImgList;
}

void EditBoxDrawElement(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    uint32_t frameId = hdr->frameId;
    switch (msg->element) {
    case ELEMENT_BACKGROUND: {
        // Focus alone is not enough for the focus art: a read-only edit keeps the plain box even
        // while it holds the focus.
        bool focus = FrameHasFocus(frameId) && !CtlEditIsReadOnly(frameId);
        UiCtlAddNineSlice(frameId, msg->rect, focus ? ART_EDIT_FOCUS : ART_EDIT, {32, 16},
                          msg->layer, msg->model);
        return;
    }
    case ELEMENT_CARET:
        CtlAddColorRect(frameId, msg->rect, COLOR_CARET, msg->layer, msg->model);
        return;
    case ELEMENT_SELECTION:
        CtlAddColorRect(frameId, msg->rect, COLOR_SELECTION, msg->layer, msg->model);
        return;
    case ELEMENT_IME: {
        // Language and state are read from the event layer and not from this frame, so without
        // this test each edit box would show the same indicator.
        if (!FrameHasFocus(frameId))
            return;
        int32_t image = UiCtlEditBoxImeImage(EventGetImeLanguage(), EventGetImeState());
        // Image 0 is a valid picture and -1 means none; cast to unsigned without this check, -1
        // would become a huge index.
        if (image >= 0)
            FrameAddImage(frameId, &msg->rect, IndicatorList(), uint32_t(image), msg->layer,
                          msg->model);
        return;
    }
    }
}

// The colour is picked from the enabled state at drawing time, which is why FRAME_MSG_ENABLED has
// to invalidate the frame.
void DrawText(uint32_t frameId, const FrameTextMsg* msg) {
    FrameAddText(frameId, msg->text, msg->count, &msg->rect, msg->layoutFlags,
                 FRAME_TEXT_STYLE_DEFAULT, msg->effects,
                 FrameIsEnabled(frameId) ? COLOR_TEXT : COLOR_TEXT_OFF,
                 static_cast<FrameTextLayoutParams*>(msg->params),
                 static_cast<FrameModelList*>(msg->models), 6);
}

// Keep this list in step with the switch in EditBoxDrawElement. An element accepted here but
// absent there would be swallowed undrawn, and one handled there but absent here would go to
// FrameDefProc instead.
bool DrawsElement(const void* arg) {
    uint32_t element = static_cast<const FrameDrawElementMsg*>(arg)->element;
    return element == ELEMENT_BACKGROUND || element == ELEMENT_CARET || element == ELEMENT_IME ||
           element == ELEMENT_SELECTION;
}

// The input-method windows keep the engine's behaviour inside the inset panel.
bool ImeSkinMessage(const FrameMsgHdr* hdr, const void* arg, FrameProc base) {
    // True tells the caller that the message is finished, so the query does not go on to
    // FrameDefProc.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        UiCtlSetBase(arg, base);
        return true;
    }
    // Adds the panel class but still returns false, so the create message also travels on to
    // FrameDefProc.
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameAddClass(hdr->frameId, UiCtlPanelProc, UI_PANEL_LOOK_4);
    return false;
}

} // namespace

// Returns an index into the indicator images, or -1 for none. With mode 0 the index is the
// language itself, or 0 when the whole state is 0. With a mode set, just the two Chinese languages
// have images: UI_IME_LANG_CHT with state 0x10000 has mode 1 and gives 1 + 4 = 5.
int32_t UiCtlEditBoxImeImage(uint32_t language, uint32_t state) {
    if (language == UI_IME_LANG_NONE || language == UI_IME_LANG_EDIT)
        return -1;
    if (state < (1u << IME_STATE_MODE_SHIFT))
        return state ? int32_t(language) : 0;
    uint32_t mode = state >> IME_STATE_MODE_SHIFT;
    if (language == UI_IME_LANG_CHT)
        return int32_t(mode + 4);
    if (language == UI_IME_LANG_CHS)
        return int32_t(mode + 15);
    // Conversion-mode bits come from the system's input method: another language shows no
    // indicator rather than stopping the game.
    static bool s_logged = false;
    // Drawing calls this function, so without the flag the same line could be logged at each
    // redraw. The flag is shared by all languages: a second unsupported language is not logged.
    if (!s_logged) {
        s_logged = true;
        LogMsgA(2, "Ui: input method state %#x for language %u has no indicator", state, language);
    }
    return -1;
}

uint32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        return 0;
    case FRAME_MSG_CLASS_START:
        UiCtlImageListOpen(&IndicatorList(), "!s_editCaretMaterial", 17, {17, 17}, {128, 128},
                           ART_IME_INDICATOR, 24);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiCtlImageListClose(&IndicatorList());
        return 0;
    case FRAME_MSG_DRAW_ELEMENT:
        // Elements not drawn here go down the chain; those drawn here return 0 and stop, so no
        // lower class draws them again.
        if (!DrawsElement(arg))
            break;
        EditBoxDrawElement(hdr, static_cast<const FrameDrawElementMsg*>(arg));
        return 0;
    // The text colour depends on the enabled state, so the edit is redrawn before the message goes
    // on.
    case FRAME_MSG_ENABLED:
        FrameInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        UiCtlSetInsets(static_cast<float*>(out), 6, 3, 6, 3);
        return 0;
    case CTL_EDIT_MSG_DRAW_TEXT:
        DrawText(hdr->frameId, static_cast<const FrameTextMsg*>(arg));
        return 0;
    // A null out is accepted and skipped, unlike in the input-method request below. In both cases
    // the message still continues to FrameDefProc after the record is filled.
    case CTL_EDIT_MSG_CAPS_QUERY:
        if (out)
            *static_cast<CtlEditCapsQuery*>(out) = {TextEncode(TEXT_EDIT_TIP), UiCtlTipProc};
        break;
    case CTL_EDIT_MSG_IME_PROCS:
        ASSERTMSG(out, "param");
        *static_cast<CtlEditImeProcs*>(out) = {UiCtlImeCandProc, UiCtlImeReadingProc,
                                               UiCtlScrollBarProc};
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (ImeSkinMessage(hdr, arg, CtlImeCandProc))
        return 0;
    // The configuration is answered completely here and returns at once, so FrameDefProc does not
    // get this message.
    if (hdr->msgId == CTL_IMECAND_MSG_CONFIG) {
        ASSERTMSG(out, "param");
        *static_cast<CtlImeCandConfig*>(out) = {UiCtlImePageNextProc,
                                                UiCtlImePagePrevProc,
                                                UiCtlSelectableTextProc,
                                                UiCtlScrollBarProc,
                                                CtlTextProc,
                                                2,
                                                3,
                                                6,
                                                16,
                                                60,
                                                24};
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (ImeSkinMessage(hdr, arg, CtlImeReadingProc))
        return 0;
    return FrameDefProc(hdr, arg, out);
}
