// The environment's server-ordered changes. The override and the path data's agreement with
// the server are not built yet: the override changes nothing and the data counts as valid.
#include "engine/map/environment/envapi.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"

void MapEnvFade(uint32_t fromTag, uint32_t toTag, float seconds) {
    Map* map = MapGetCurrent();
    if (map && map->environment)
        EnvFade(map->environment, fromTag, toTag, seconds);
}

void MapEnvOverride(const char16_t* const[6], uint32_t) {}

void MapEnvOverrideEnd() {}

bool MapIsPathDataValid() {
    return true;
}
