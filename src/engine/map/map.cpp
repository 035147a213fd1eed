#include "engine/map/mapapi.h"

// No map exists yet: nothing is loaded and no line meets anything.

bool MapIsCreated() {
    return false;
}

bool MapLineTest(const MapPoint*, const MapPoint*, uint32_t, float*, float*) {
    return false;
}
