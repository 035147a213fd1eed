#include "hv/agentview/avapi.h"

// No character views exist yet: an agent's view is never made, so there is nothing to set,
// follow or drop, and no character data is kept.

void AvCreateMonsterView(uint32_t, uint32_t) {}

void AvCreatePlayerView(uint32_t, uint32_t, uint32_t) {}

void AvDestroyView(uint32_t) {}

void AvSetAllegiance(uint32_t, uint32_t) {}

void AvSetFocusAgent(uint32_t) {}

void AvResetCharData(uint32_t) {}

void AvCharSetClassBytes(uint32_t, uint32_t, uint32_t) {}

bool AvTestModeFlag() {
    return false;
}
