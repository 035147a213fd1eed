// The store page elements the store window builds its pages from by name: four navigation
// buttons, the warning text, the top bar and the logo. They give a page its look; what their
// notifications do is the store's.
#include <map>
#include <string>
#include <string_view>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlconst.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uistore.h"

namespace {

// The back buttons take the cancel role and the forward buttons the default role.
constexpr uint32_t BTN_STYLE_BACK = CTL_BTN_STYLE_CANCEL | CTL_BTN_STYLE_NO_MARK;
constexpr uint32_t BTN_STYLE_FORWARD = CTL_BTN_STYLE_DEFAULT | CTL_BTN_STYLE_NO_MARK;
constexpr uint32_t TEXT_CHECKOUT = 37736;
constexpr uint32_t TEXT_NEXT = 28;
constexpr uint32_t TEXT_BACK = 27;
constexpr uint32_t TEXT_WARNING = 40542;
constexpr uint32_t TEXT_LOGO = 33141;
constexpr uint32_t ART_TOP_BAR = 200563;
constexpr FramePoint ART_TOP_BAR_DIMS = {256, 8};
constexpr uint32_t ART_LOGO = 134737;
constexpr FramePoint ART_LOGO_DIMS = {512, 128};
// Operation 18 belongs to passes and programs, which a one-layer art material does not have:
// the art takes the texture operation the other panels' art uses.
constexpr uint32_t ART_TEX_OP = 7;
constexpr uint32_t ART_LAYER = 7;
constexpr uint32_t LOGO_TEXT = 0;
constexpr uint32_t LOGO_TEXT_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_CENTER;
constexpr int32_t LOGO_TEXT_STYLE_ID = 7;
constexpr uint32_t LOGO_TEXT_COLOR = 0xFFFFFFFF;
constexpr uint32_t LOGO_TEXT_FLAGS = 64;
constexpr uint32_t LOGO_PLACE = FRAME_MARGINS_LOWER | FRAME_MARGINS_CENTRE;

// The coded texts outlive the query: the base takes them at its create.
const char16_t* KeptText(uint32_t textId) {
    // Holds one copy for each text id until the program ends. A map does not move its entries when
    // others are added, so pointers handed out earlier stay good.
    static std::map<uint32_t, std::u16string> s_texts;
    auto it = s_texts.find(textId);
    if (it == s_texts.end()) {
        // The copy runs one unit past CtlCodedLength, so the end mark is stored along with the
        // text.
        const char16_t* coded = TextEncode(textId);
        it =
            s_texts.emplace(textId, std::u16string(coded, coded + CtlCodedLength(coded) + 1)).first;
    }
    return it->second.c_str();
}

struct ElementRow {
    const char16_t* name;
    FrameProc proc;
};

// UiStoreGetElementProc searches this table, so a new element can be found by name only after it
// gets a row here. Names may share a procedure, as BtnNext, NewNext and LoginNext do.
const ElementRow ELEMENTS[] = {
    {u"BtnCancel", UiStoreBtnCancelProc}, {u"CheckoutNext", UiStoreBtnCheckoutProc},
    {u"BtnNext", UiStoreBtnNextProc},     {u"NewNext", UiStoreBtnNextProc},
    {u"LoginNext", UiStoreBtnNextProc},   {u"BtnPrev", UiStoreBtnPrevProc},
    {u"BtnShopPrev", UiStoreBtnPrevProc}, {u"Warning", UiStoreWarningProc},
    {u"TopBar", UiStoreTopBarProc},       {u"Logo", UiStoreLogoProc},
};

// Answers the query that decides what a button is built on: UiCtlBtnProc as the base, with extra
// styles and a text. The styles are added to those the creator gave, while the create parameter is
// replaced, so a text passed by the creator is not used. Styles and create parameter are optional
// outputs and are skipped when null.
uint32_t ButtonQuery(const void* arg, uint32_t styles, uint32_t textId) {
    const FrameBaseQueryMsg* msg = static_cast<const FrameBaseQueryMsg*>(arg);
    UiCtlSetBase(arg, UiCtlBtnProc);
    if (msg->styles)
        *msg->styles |= styles;
    if (msg->baseCreateParam)
        *msg->baseCreateParam = reinterpret_cast<uintptr_t>(KeptText(textId));
    return 0;
}

// Only the base query is answered here; the drawing and the clicks of the button come from the
// base class it names.
uint32_t ButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t styles,
                    uint32_t textId) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY)
        return ButtonQuery(arg, styles, textId);
    return FrameDefProc(hdr, arg, out);
}

void LogoCreate(uint32_t frameId) {
    // The text control takes a pointer to an array of texts here, where the store buttons hand
    // their base the text itself. The array lives on the stack, so it can be read only while
    // FrameCreate runs.
    const char16_t* text[1] = {TextEncode(TEXT_LOGO)};
    const uint32_t label = FrameCreate(frameId, LOGO_TEXT_STYLE, LOGO_TEXT, CtlTextProc,
                                       reinterpret_cast<uintptr_t>(text), nullptr);
    FrameSetTextStyle(label, LOGO_TEXT_STYLE_ID);
    CtlTextSetColor(label, &LOGO_TEXT_COLOR);
    FrameSendMsg(label, CTLTEXT_MSG_SET_FLAGS, CtlValueArg(LOGO_TEXT_FLAGS), nullptr);
}

// The state broadcast goes out at each paint, so a store that answers it has to expect the
// question again and again.
void LogoPaint(uint32_t frameId, const FramePaintMsg* paint) {
    uintptr_t state = 0; // the store's state, when a store window answers
    FrameBroadcastMsg(UI_STORE_MSG_GET_STATE, nullptr, &state);
    UiCtlAddArt(frameId, {0, 0, paint->width, paint->height}, ART_LOGO, ART_LOGO_DIMS, ART_TEX_OP,
                1, ART_LAYER);
}

} // namespace

// The four button procedures differ only in style and text. They are separate functions because a
// frame's class is its procedure, with no other place to pass the two values.
uint32_t UiStoreBtnCancelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return ButtonProc(hdr, arg, out, BTN_STYLE_BACK, TEXT_CANCEL);
}

uint32_t UiStoreBtnCheckoutProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return ButtonProc(hdr, arg, out, BTN_STYLE_FORWARD, TEXT_CHECKOUT);
}

uint32_t UiStoreBtnNextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return ButtonProc(hdr, arg, out, BTN_STYLE_FORWARD, TEXT_NEXT);
}

uint32_t UiStoreBtnPrevProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return ButtonProc(hdr, arg, out, BTN_STYLE_BACK, TEXT_BACK);
}

uint32_t UiStoreWarningProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId != FRAME_MSG_BASE_QUERY)
        return FrameDefProc(hdr, arg, out);
    const FrameBaseQueryMsg* msg = static_cast<const FrameBaseQueryMsg*>(arg);
    UiCtlSetBase(arg, CtlTextProc);
    // The base reads this record at its create, after the query has returned, so it cannot be a
    // local as in LogoCreate. All warning frames share it, and each query writes the same pointer
    // into it.
    static const char16_t* s_record[1] = {};
    s_record[0] = KeptText(TEXT_WARNING);
    if (msg->baseCreateParam)
        *msg->baseCreateParam = reinterpret_cast<uintptr_t>(s_record);
    return 0;
}

// Adds the art over the whole frame first and then lets the default procedure handle the paint as
// well.
uint32_t UiStoreTopBarProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        UiCtlAddArt(hdr->frameId, {0, 0, paint->width, paint->height}, ART_TOP_BAR,
                    ART_TOP_BAR_DIMS, ART_TEX_OP, 0, ART_LAYER);
    }
    return FrameDefProc(hdr, arg, out);
}

// Create, paint and mouse presses do their own part and then go on to the default procedure.
// Layout ends here, because placing the caption is all the logo needs from it.
uint32_t UiStoreLogoProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        LogoCreate(hdr->frameId);
        break;
    case FRAME_MSG_PAINT:
        LogoPaint(hdr->frameId, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMouseMsg*>(arg)->button == 0) {
            // The listener may destroy the logo while it handles the click. The id is therefore
            // taken beforehand and checked afterwards, which keeps the default procedure away from
            // a frame that is gone. The sound needs no frame and plays either way.
            const uint32_t frameId = hdr->frameId;
            FrameNotify(frameId, UI_STORE_LOGO_NOTIFY_CLICK, 0, 0);
            UiCtlPlaySound(SOUND_SELECT);
            if (!FrameIsValid(frameId))
                return 0;
        }
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameLayoutMsg* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        FramePlaceInMargins(FrameGetChild(hdr->frameId, LOGO_TEXT), LOGO_PLACE, &margins, nullptr);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// A null name and an unknown one both give null, so the caller has to check the result before
// creating a frame with it.
FrameProc UiStoreGetElementProc(const char16_t* elementName) {
    if (!elementName)
        return nullptr;
    for (const ElementRow& row : ELEMENTS) {
        // The view makes this a comparison of characters rather than of pointers. It is exact, so
        // "btnnext" does not find BtnNext.
        if (std::u16string_view(row.name) == elementName)
            return row.proc;
    }
    return nullptr;
}
