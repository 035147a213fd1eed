/*
 * Points the shell at one shared table of merchant calls; only the pointer is stored, so an
 * installed table must outlive its use.
 */
#include "hv/ui/controls/uivendorservices.h"

namespace {

int NeverAfter(uint32_t, uint32_t) {
    return 0;
}

const UiVendorServices ABSENT_VENDOR = {
    .accountNameCompare = NeverAfter,
};

const UiVendorServices* s_vendorServicesServices = &ABSENT_VENDOR;

} // namespace

void UiVendorServicesInstall(const UiVendorServices* services) {
    s_vendorServicesServices = services ? services : &ABSENT_VENDOR;
}

const UiVendorServices& UiVendorGet() {
    return *s_vendorServicesServices;
}
