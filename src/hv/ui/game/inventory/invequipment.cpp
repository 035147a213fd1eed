#include "hv/ui/game/inventory/invequipment.h"

#include "hv/ui/absent/uiabsent.h"

// Not built yet: the panel stays empty and takes no input.
uint32_t InvEquipmentProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The equipment panel");
}
