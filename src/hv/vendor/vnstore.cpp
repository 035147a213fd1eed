#include "hv/vendor/vnapi.h"

#include "hv/ui/absent/uiabsent.h"

uint32_t StoreFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The store");
}

void VnServicesInstall() {
    static const UiVendorServices services = {
        .storeProc = StoreFrameProc,
        .accountNameCompare = VnAccountNameCompare,
    };
    UiVendorServicesInstall(&services);
}
