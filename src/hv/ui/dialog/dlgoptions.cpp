#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/dialog/uidlgapi.h"

uint32_t DlgOptionsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The options dialog");
}
