// Stand-in until the floating dialogs are built: no dialog opens.
#include "hv/ui/game/gmdialogs.h"

// Lets callers use the dialog functions without effect: those with a result return 0, which from
// GmViewOpenDialog means no frame, and the notification handler leaves its out argument unwritten,
// so a caller sets its own default answer beforehand.
uint32_t GmViewOpenDialog(uint32_t, uint32_t, bool, uintptr_t) {
    return 0;
}
void GmViewToggleDialog(uint32_t, uint32_t, uintptr_t) {}
void GmViewPlaceFromPref(uint32_t, bool, bool, uint32_t) {}
void GmViewSaveDialogPlacement(uint32_t, uint32_t) {}
void GmViewReopenDialogs(uint32_t) {}
void GmViewRefreshDialogLabels(uint32_t) {}
void GmViewOnPlacementChanged(uint32_t, uint32_t) {}
void GmViewCloseNpcDialogs(uint32_t) {}
void GmViewCloseAllDialogs(uint32_t) {}
uint32_t GmViewStartMenuCommand(uint32_t, uint32_t) {
    return 0;
}
uint32_t GmViewTemplateDialog(uint32_t) {
    return 0;
}
uint32_t GmViewOnDialogNotify(uint32_t, uint32_t, uint32_t, const void*, void*) {
    return 0;
}
