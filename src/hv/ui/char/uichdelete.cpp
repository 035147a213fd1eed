// The delete dialog. It keeps only a copy of the character's name; the typed text is compared
// after the same cleaning the server applies to names, so stray spaces do not block it.
#include "hv/ui/char/uichdelete.h"

#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/ui/char/uichconst.h"
#include "hv/ui/char/uichstack.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uinameconfirm.h"

namespace {

constexpr uint32_t TEXT_PROMPT = 469;
constexpr uint32_t TEXT_DELETE = 448;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t STYLE_PROMPT = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t STYLE_BTN_DELETE = 0x24300;
constexpr uint32_t STYLE_BTN_CANCEL = 0x22300;
constexpr uint32_t TEXT_STYLE_DIALOG = 8;
constexpr uint32_t PLACE_EDIT = 304;
constexpr float BUTTON_WIDTH = 120;

// The dialog's own copy of the name, alive from the create to the destroy message. Later
// notifications compare against it, so nothing depends on the creator's pointer once creation is
// over.
struct DeleteState {
    std::u16string name;
};

// Places the prompt, the edit field and the button row from top to bottom. The gaps are one font
// height each, so the spacing follows the text size.
void Stack(uint32_t frameId, FrameRectF margins) {
    const float fh = FrameGetFontHeight(frameId);
    UiCharStacker walk = {frameId, false, margins};
    walk.Child(UI_CHAR_DELETE_TXT_PROMPT, PLACE_TEXT);
    walk.Gap(fh);
    walk.Child(UI_CHAR_DELETE_EDIT_NAME, PLACE_EDIT);
    walk.Gap(fh);
    walk.ButtonRow({UI_CHAR_DELETE_BTN_CANCEL, UI_CHAR_DELETE_BTN_DELETE}, BUTTON_WIDTH);
}

// Copies the name before anything else, because the prompt is encoded from the copy. A null name
// becomes an empty one.
void Create(uint32_t frameId, DeleteState* state, const UiCharDialogParams* params) {
    state->name = params->name ? params->name : u"";
    // The text control takes the address of an array of text pointers. This array is a local, so
    // it is good only while FrameCreate runs.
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
    // Delete starts out locked. It is enabled only through the name check that runs on child
    // notifications.
    FrameEnable(remove, 0);
    FrameSetTextStyle(frameId, TEXT_STYLE_DIALOG);
    FrameSetFocus(edit);
}

} // namespace

bool UiCharDeleteConfirms(const char16_t* typed, const char16_t* name) {
    return GmNameConfirmTyped(typed, name);
}

// Create, destroy and child notifications also go on to FrameDefProc after their work here. The
// base query, layout and measure messages are answered completely and return at once.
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
            GmNameConfirmNotify(hdr->frameId, state->name.c_str(),
                                static_cast<const FrameNotifyMsg*>(arg));
        // An accepted or cancelled dialog destroys itself inside the notify call above. The frame
        // id is then dead, and passing the message on to FrameDefProc would use a frame that no
        // longer exists.
        if (!FrameIsValid(hdr->frameId))
            return 0;
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameLayoutMsg* msg = static_cast<const FrameLayoutMsg*>(arg);
        // A frame without any area has nothing to place, so its children keep their rectangles.
        if (msg->clientWidth > 0 && msg->clientHeight > 0)
            Stack(hdr->frameId, {0, 0, msg->clientWidth, msg->clientHeight});
        return 0;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = GmNameConfirmMeasure(hdr->frameId);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}
