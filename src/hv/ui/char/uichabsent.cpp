// The select screen's store offer is built by its own work; until then it says once that it
// is not available and declines.
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/char/uichapi.h"

uint32_t UiCharOfferProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "Store offer panel");
}
