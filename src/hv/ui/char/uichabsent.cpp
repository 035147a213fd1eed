// The select screen's delete, rename and paid-rename dialogs and its store offer are built by
// their own work; until then each says once that it is not available and declines.
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/char/uichapi.h"

uint32_t UiCharDeleteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "Character delete dialog");
}

uint32_t UiCharRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "Character rename dialog");
}

uint32_t UiCharPaidRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "Paid rename dialog");
}

uint32_t UiCharOfferProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "Store offer panel");
}
