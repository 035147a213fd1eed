#include "hv/ui/account/uiacctint.h"

#include <algorithm>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/controls/uictlapi.h"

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

uint32_t UiAcctMakeText(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                        const char16_t* name) {
    const char16_t* text[1] = {coded};
    return FrameCreate(parent, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(text), name);
}

uint32_t UiAcctMakeButton(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId,
                          const char16_t* name) {
    return FrameCreate(parent, styles, code, UiCtlBtnProc,
                       reinterpret_cast<uintptr_t>(TextEncode(textId)), name);
}

std::u16string UiAcctEditText(uint32_t edit, uint32_t chars) {
    std::u16string text(chars + 1, u'\0');
    if (edit)
        CtlEditGetText(edit, chars + 1, text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

void UiAcctWipe(std::u16string& text) {
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}

uint32_t UiAccountCreateProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "Account creation");
}

uint32_t UiAccountEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "The account settings dialog");
}
