// Stand-in until the view's input is built: keys and mouse do nothing.
#include "hv/ui/game/gmviewinput.h"

void GmViewRegisterKeys(uint32_t) {}
uint32_t GmViewInputOnMsg(const FrameMsgHdr*, const void*, void*) {
    return 0;
}
uint32_t GmViewSelectAgent(uint32_t, bool, uint32_t) {
    return 0;
}
void GmViewSelectPlayer(uint32_t, uint32_t) {}
void GmViewOnPlayerFlagsChanged(uint32_t) {}
