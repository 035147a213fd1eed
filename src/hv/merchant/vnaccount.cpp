// The account-name pages' list order: items answer message 72 with their shown name.
#include <algorithm>
#include <string>

#include "base/rtl/str.h"
#include "hv/merchant/vnapi.h"

int VnAccountNameCompare(uint32_t itemA, uint32_t itemB) {
    std::u16string a, b;
    FrameSendMsg(itemA, VN_ACCOUNT_ITEM_MSG_GET_NAME, nullptr, &a);
    FrameSendMsg(itemB, VN_ACCOUNT_ITEM_MSG_GET_NAME, nullptr, &b);
    // For "Ann" and "Anna" only three characters are compared, so they tie and either order
    // returns 0.
    unsigned shorter = unsigned(std::min(a.size(), b.size()));
    return StrCmp(a.c_str(), b.c_str(), shorter) > 0 ? 1 : 0;
}

void VnServicesInstall() {
    // Static, so the pointer handed over stays valid for the life of the process.
    static const UiVendorServices services = {
        .accountNameCompare = VnAccountNameCompare,
    };
    UiVendorServicesInstall(&services);
}
