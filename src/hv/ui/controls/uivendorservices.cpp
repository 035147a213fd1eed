#include "hv/ui/controls/uivendorservices.h"

#include "hv/ui/absent/uiabsent.h"

namespace {

uint32_t AbsentStore(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The store");
}

int NeverAfter(uint32_t, uint32_t) {
    return 0;
}

const UiVendorServices ABSENT_VENDOR = {
    .storeProc = AbsentStore,
    .accountNameCompare = NeverAfter,
};

const UiVendorServices* s_services = &ABSENT_VENDOR;

} // namespace

void UiVendorServicesInstall(const UiVendorServices* services) {
    s_services = services ? services : &ABSENT_VENDOR;
}

const UiVendorServices& UiVendorGet() {
    return *s_services;
}
