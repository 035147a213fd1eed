#include "hv/ui/uireconnect.h"

#include "hv/ui/absent/uiabsent.h"

uint32_t UiReconnectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentDialogProc(hdr, arg, out, "The reconnect dialog");
}
