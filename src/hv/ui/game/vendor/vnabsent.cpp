// The pages of services whose own work is not built yet: each draws nothing and says once
// that it is not available.
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/game/vendor/vnint.h"

#define VN_ABSENT_PAGE(proc, name)                                                                 \
    uint32_t proc(const FrameMsgHdr* hdr, const void* arg, void* out) {                            \
        return UiAbsentScreenProc(hdr, arg, out, name);                                            \
    }

VN_ABSENT_PAGE(VnUnlockItemProc, "The unlock items page")
