#include "hv/ui/loading/uiloadapi.h"

#include "hv/ui/absent/uiabsent.h"

uint32_t UiLoadingFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The loading screen");
}
