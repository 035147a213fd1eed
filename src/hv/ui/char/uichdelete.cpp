// The delete dialog. It keeps only a copy of the character's name; the typed text is compared
// after the same cleaning the server applies to names, so stray spaces do not block it.
#include "hv/ui/char/uichdelete.h"

#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/ui/char/uichstack.h"
#include "hv/ui/controls/uictlapi.h"
#include "net/gamelib/gmapi.h"

namespace {

constexpr uint32_t TEXT_PROMPT = 469;
constexpr uint32_t TEXT_DELETE = 448;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t STYLE_PROMPT = 0x300;
constexpr uint32_t STYLE_EDIT = 0x2C300;
constexpr uint32_t STYLE_BTN_DELETE = 0x24300;
constexpr uint32_t STYLE_BTN_CANCEL = 0x22300;
constexpr uint32_t TEXT_STYLE_DIALOG = 8;
constexpr uint32_t PLACE_TEXT = 276;
constexpr uint32_t PLACE_EDIT = 304;
constexpr float MEASURE_WIDTH = 300;
constexpr float MIN_WIDTH = 240;
constexpr float BUTTON_WIDTH = 120;
constexpr uint32_t TYPED_CHARS = 64;

struct DeleteState {
    std::u16string name;
};

void Stack(uint32_t frameId, FrameRectF margins) {
    const float fh = FrameGetFontHeight(frameId);
    UiCharStacker walk = {frameId, false, margins};
    walk.Child(UI_CHAR_DELETE_TXT_PROMPT, PLACE_TEXT);
    walk.Gap(fh);
    walk.Child(UI_CHAR_DELETE_EDIT_NAME, PLACE_EDIT);
    walk.Gap(fh);
    walk.ButtonRow({UI_CHAR_DELETE_BTN_CANCEL, UI_CHAR_DELETE_BTN_DELETE}, BUTTON_WIDTH);
}

FramePoint Measure(uint32_t frameId) {
    const float fh = FrameGetFontHeight(frameId);
    const FramePoint text =
        FrameMeasure(FrameGetChild(frameId, UI_CHAR_DELETE_TXT_PROMPT), {MEASURE_WIDTH, 0});
    const FramePoint edit =
        FrameMeasure(FrameGetChild(frameId, UI_CHAR_DELETE_EDIT_NAME), {MEASURE_WIDTH, 0});
    float buttons = 0;
    for (uint32_t code : {UI_CHAR_DELETE_BTN_DELETE, UI_CHAR_DELETE_BTN_CANCEL})
        buttons =
            std::max(buttons, FrameMeasure(FrameGetChild(frameId, code), {BUTTON_WIDTH, 0}).y);
    return {std::max({text.x, edit.x, MIN_WIDTH}), text.y + fh + edit.y + fh + buttons};
}

void Create(uint32_t frameId, DeleteState* state, const UiCharDialogParams* params) {
    state->name = params->name ? params->name : u"";
    const char16_t* prompt[1] = {
        TextEncodeParams(TEXT_PROMPT, TEXT_PARAM_STR1, state->name.c_str(), 0u)};
    FrameCreate(frameId, STYLE_PROMPT, UI_CHAR_DELETE_TXT_PROMPT, CtlTextProc,
                reinterpret_cast<uintptr_t>(prompt), nullptr);
    const uint32_t edit =
        FrameCreate(frameId, STYLE_EDIT, UI_CHAR_DELETE_EDIT_NAME, UiCtlEditProc, 0, nullptr);
    const uint32_t remove =
        FrameCreate(frameId, STYLE_BTN_DELETE, UI_CHAR_DELETE_BTN_DELETE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_DELETE)), nullptr);
    FrameCreate(frameId, STYLE_BTN_CANCEL, UI_CHAR_DELETE_BTN_CANCEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_CANCEL)), nullptr);
    FrameEnable(remove, 0);
    FrameSetTextStyle(frameId, TEXT_STYLE_DIALOG);
    FrameSetFocus(edit);
}

void OnChild(uint32_t frameId, const DeleteState& state, const FrameNotifyMsg* msg) {
    if (msg->childCode == UI_CHAR_DELETE_EDIT_NAME && msg->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        char16_t typed[TYPED_CHARS];
        CtlEditGetText(msg->frameId, TYPED_CHARS, typed);
        FrameEnable(FrameGetChild(frameId, UI_CHAR_DELETE_BTN_DELETE),
                    UiCharDeleteConfirms(typed, state.name.c_str()));
        return;
    }
    if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
        return;
    if (msg->childCode == UI_CHAR_DELETE_BTN_DELETE) {
        const std::u16string name = state.name; // the dialog and its copy go next
        FrameNotify(frameId, UI_CHAR_DIALOG_NOTIFY_DONE, reinterpret_cast<uintptr_t>(name.c_str()),
                    0);
        FrameDestroy(frameId);
    } else if (msg->childCode == UI_CHAR_DELETE_BTN_CANCEL) {
        FrameNotify(frameId, UI_CHAR_DIALOG_NOTIFY_CANCEL, 0, 0);
        FrameDestroy(frameId);
    }
}

} // namespace

bool UiCharDeleteConfirms(const char16_t* typed, const char16_t* name) {
    char16_t cleaned[TYPED_CHARS];
    size_t length = 0;
    while (typed[length] && length + 1 < TYPED_CHARS) {
        cleaned[length] = typed[length];
        ++length;
    }
    cleaned[length] = 0;
    GmNameNormalize(cleaned);
    return std::u16string(cleaned) == name;
}

uint32_t UiCharDeleteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_CREATE: {
        const FrameCreateMsg* msg = static_cast<const FrameCreateMsg*>(arg);
        ASSERTMSG(msg->createParam, "msg.createParam");
        Create(hdr->frameId, CtlSlotCreate<DeleteState>(hdr),
               reinterpret_cast<const UiCharDialogParams*>(msg->createParam));
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<DeleteState>(hdr);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (const DeleteState* state = CtlSlotGet<DeleteState>(hdr))
            OnChild(hdr->frameId, *state, static_cast<const FrameNotifyMsg*>(arg));
        if (!FrameIsValid(hdr->frameId))
            return 0;
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameLayoutMsg* msg = static_cast<const FrameLayoutMsg*>(arg);
        if (msg->clientWidth > 0 && msg->clientHeight > 0)
            Stack(hdr->frameId, {0, 0, msg->clientWidth, msg->clientHeight});
        return 0;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = Measure(hdr->frameId);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}
