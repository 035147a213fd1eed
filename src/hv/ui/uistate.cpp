#include "engine/frame/frameapi.h"
#include "hv/ui/uiapi.h"

uint32_t UiGetState() {
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastMsg(UI_MSG_GET_STATE, nullptr, &state);
    // A state outside the table would index the callers' tables: treat it as no screen.
    return state <= UI_STATE_NONE ? state : uint32_t(UI_STATE_NONE);
}
