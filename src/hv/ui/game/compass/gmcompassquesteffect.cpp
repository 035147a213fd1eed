/*
 * Adds the create parameter of each create message to one function-local static list, then passes
 * every message, creation included, on to UiAbsentScreenProc and returns its result.
 */
#include "hv/ui/game/compass/gmcompassquesteffect.h"

#include "hv/ui/absent/uiabsent.h"

std::vector<uint32_t>& GmCompassQuestEffectMade() {
    static std::vector<uint32_t> s_made;
    return s_made;
}

uint32_t GmCompassQuestEffectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        GmCompassQuestEffectMade().push_back(
            uint32_t(static_cast<const FrameCreateMsg*>(arg)->createParam));
    return UiAbsentScreenProc(hdr, arg, out, "GmCompassQuestEffectProc");
}
