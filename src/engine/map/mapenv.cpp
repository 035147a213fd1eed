// The environment's server-ordered fades.
#include "engine/map/environment/envapi.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"

// Does nothing when no map is current or the current map has no environment layer.
void MapEnvFade(uint32_t fromTag, uint32_t toTag, float seconds) {
    Map* map = MapGetCurrent();
    if (map && map->environment)
        EnvFade(map->environment, fromTag, toTag, seconds);
}
