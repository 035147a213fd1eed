// The select screen's paid-rename dialog and its store offer are built by
// their own work; until then each says once that it is not available and declines.
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/char/uichapi.h"

uint32_t UiCharPaidRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "Paid rename dialog");
}

uint32_t UiCharOfferProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "Store offer panel");
}
