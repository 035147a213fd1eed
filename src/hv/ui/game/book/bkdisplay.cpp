// Book type 1, the display book with its model and sliding panel, is not built yet: the view
// draws nothing.
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/game/book/bookapi.h"

uint32_t BookDisplayProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The display book");
}
