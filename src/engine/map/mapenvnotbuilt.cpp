// The environment's server-ordered changes until the environment layer is built.
#include "engine/map/mapapi.h"

void MapEnvFade(uint32_t, uint32_t, float) {}

void MapEnvOverride(const char16_t* const[6], uint32_t) {}

void MapEnvOverrideEnd() {}

bool MapIsPathDataValid() {
    return true;
}
