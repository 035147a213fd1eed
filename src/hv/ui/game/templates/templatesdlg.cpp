// The template dialogs' shared controls.
#include "hv/ui/game/templates/templatesdlg.h"

#include <algorithm>

#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/account/accttemplate.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

// Builds the buttons, labels and notices of the template dialogs from text ids or coded text, and
// measures and recaptions their buttons. It keeps no state: callers find a control again by its
// parent and child code. It also works out a dialog's type when no request came with it.
constexpr uint32_t LABEL_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t NOTICE_STYLE = FRAME_STYLE_FILL | CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;

} // namespace

uint32_t TemplatesMakeButton(uint32_t parent, uint32_t code, uint32_t text) {
    return FrameCreate(parent, TEMPLATES_BUTTON_STYLE, code, UiCtlBtnProc,
                       reinterpret_cast<uintptr_t>(TextEncode(text)), nullptr);
}

uint32_t TemplatesMakeLabel(uint32_t parent, uint32_t code, uint32_t text) {
    const uint32_t label = FrameCreate(parent, LABEL_STYLE, code, CtlTextProc, 0, nullptr);
    CtlTextSetText(label, TextEncode(text));
    return label;
}

uint32_t TemplatesMakeNotice(uint32_t parent, uint32_t code, const char16_t* coded) {
    // Removes the previous notice first, so repeated errors replace each other under one child
    // code instead of piling up.
    if (const uint32_t old = FrameGetChild(parent, code))
        FrameDestroy(old);
    const uint32_t notice = FrameCreate(parent, NOTICE_STYLE, code, CtlTextProc, 0, nullptr);
    FrameAddClass(notice, UiCtlTipProc, 0);
    FrameSetMouseFlags(notice, FRAME_MOUSE_FLAGS_DEFAULT, 0);
    FrameSetDepth(notice, 1);
    CtlTextSetColor(notice, &TEMPLATES_NOTICE_COLOR);
    CtlTextSetText(notice, coded);
    return notice;
}

FramePoint TemplatesButtonSize(uint32_t button, float avail) {
    // A missing or hidden button measures zero and takes no room in its row.
    if (!button || !FrameIsShown(button))
        return {0, 0};
    const FramePoint size = FrameMeasure(button, {avail, 0});
    // A measured width of 62 becomes 100, while 140 stays.
    return {std::max(size.x, TEMPLATES_BUTTON_MIN_WIDTH), size.y};
}

void TemplatesButtonText(uint32_t button, uint32_t text) {
    if (button)
        CtlBtnSetText(button, TextEncode(text));
}

uint32_t TemplatesTypeOfRow(uint32_t dialog) {
    LogMsgA(2, "Templates: dialog %u opened without its request", dialog);
    // Only the three skill rows are listed; any other name falls through to equipment.
    for (const char16_t* name : {u"TempltCodeSkill", u"TempltLoadSkill", u"TempltSaveSkill"}) {
        if (FrameIsNamed(dialog, name))
            return ACCOUNT_TEMPLATE_TYPE_SKILL;
    }
    return ACCOUNT_TEMPLATE_TYPE_EQUIP;
}
