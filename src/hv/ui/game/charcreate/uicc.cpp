/*
 * Hands the creation screen's messages to the absent-screen procedure with a fixed label.
 */
#include "hv/ui/game/charcreate/uiccapi.h"

#include "hv/ui/absent/uiabsent.h"

uint32_t UiCharCreateFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "Character creation");
}
