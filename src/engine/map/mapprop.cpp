// Map props by server id: the placed props keep no server id yet, so none is ever found.
#include "engine/map/mapapi.h"

void MapPropPlayAnim(uint32_t, uint32_t, uint32_t) {}

void MapPropResetColor(uint32_t, uint32_t) {}

void MapPropSetTint(uint32_t, const float[5]) {}

void MapPropSetTintCallback(uint32_t, bool, MapPropTintProc) {}

void MapPropSetObstacle(uint32_t, uint32_t, bool) {}

void MapPropSetSight(uint32_t, uint32_t) {}
