// Stand-in until the view's event routing is built: no event is the view's.
#include "hv/ui/game/gmviewevents.h"

void GmViewSubscribe(uint32_t) {}
bool GmViewEventsOnMsg(const FrameMsgHdr*, const void*, void*, uint32_t*) {
    return false;
}
void GmViewShowPartyAdvert(uint32_t, uint32_t) {}
