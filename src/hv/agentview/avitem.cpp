#include "hv/agentview/avapi.h"

// No item views exist yet: an item agent's view is never made, so there is nothing to show,
// refresh or release.

void AvItemViewCreate(uint32_t, uint32_t) {}

void AvItemViewSetAssignee(uint32_t, uint32_t) {}

void AvItemViewRefresh(uint32_t) {}

void AvItemViewRelease(uint32_t) {}
