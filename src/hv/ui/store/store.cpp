// The store window.
#include "hv/ui/store/store.h"

#include "hv/ui/absent/uiabsent.h"

uint32_t StoreFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The store");
}
