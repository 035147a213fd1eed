#include "hv/ui/account/uiacctint.h"

#include "engine/text/textapi.h"
#include "hv/ui/absent/uiabsent.h"

namespace {

const UiAcctServices*& Services() {
    static const UiAcctServices* s_services = nullptr;
    return s_services;
}

} // namespace

void UiAcctSetServices(const UiAcctServices* services) {
    Services() = services;
}

const UiAcctServices* UiAcctGetServices() {
    return Services();
}

const char16_t* UiAcctMarkupParam(uint32_t textId, const char16_t* literal) {
    std::u16string plain = Services() && Services()->markupLiteral
                               ? Services()->markupLiteral(literal ? literal : u"")
                               : std::u16string(literal ? literal : u"");
    return TextEncodeParams(textId, TEXT_PARAM_STR1, plain.c_str(), 0u);
}

uint32_t UiAccountCreateProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "Account creation");
}

uint32_t UiAccountEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "The account settings dialog");
}

uint32_t UiConciseSkillOfferProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "The concise skill text offer");
}

uint32_t UiEulaDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "The licence agreement dialog");
}

uint32_t UiMatrixCardProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Its notification 7 sends a typed code: the stand-in cancels with 6.
    return UiAbsentDialogNotifyProc(hdr, arg, out, "The matrix card dialog", 6);
}

uint32_t UiChangeEmailDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "The change of e-mail dialog");
}

uint32_t UiValidationErrorDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "The e-mail validation dialog");
}

uint32_t UiChooseAccountProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "The game-account chooser");
}

uint32_t UiSecondaryAuthProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "The secondary authentication dialog");
}

uint32_t UiMotdProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The message of the day");
}
