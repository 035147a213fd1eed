#include "hv/agentview/aveffect.h"

#include "base/rtl/log.h"

// Shadows are not made yet: the mode (the agent view's preference) is kept for when they are.

namespace {

uint32_t& Mode() {
    static uint32_t s_mode = 0;
    return s_mode;
}

} // namespace

void ShadowInit() {}

void ShadowShutdown() {}

uint32_t ShadowGetMode() {
    return Mode();
}

void ShadowSetMode(uint32_t mode) {
    // The mode comes from the preference file: a value past the table is taken as 0.
    if (mode >= SHADOW_MODES) {
        LogMsgA(2, "AgentView: shadow mode %u taken as 0", mode);
        mode = 0;
    }
    Mode() = mode;
}

void ShadowAssignNear(uint32_t) {}

void ShadowCompleteTransitions() {}
