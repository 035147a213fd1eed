#include "hv/ui/account/uiacctapi.h"

#include "base/rtl/log.h"
#include "hv/ui/absent/uiabsent.h"

uint32_t UiLoginFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The login frame");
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

void UiLoginFrameLogin(uint32_t frameId, const char16_t* email, const char16_t* password,
                       const char16_t* characterName) {
    (void)frameId;
    (void)email;
    (void)password;
    (void)characterName;
    // Nothing of the account data is logged.
    LogMsgA(1, "Automatic login skipped: the login frame is not available.");
}
