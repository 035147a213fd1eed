/*
 * Hands each message to the shared absent-screen procedure, with this popup's name.
 */
#include "hv/ui/game/notice/gmpromotion.h"

#include "hv/ui/absent/uiabsent.h"

uint32_t GmPromotionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The promotion popup");
}
