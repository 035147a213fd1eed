// What the agent view's effects read of the current map: the water height, the light and sun,
// and the ground profile along a line.
#include "engine/map/environment/envapi.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/water/waterapi.h"

float MapGetWaterLevel() {
    Map* map = MapGetCurrent();
    return map && map->water ? MapWaterGetLevel(map->water) : 0.0f;
}

bool MapGetLightRecord(MapLightRecord* record) {
    Map* map = MapGetCurrent();
    if (!map || !map->environment)
        return false;
    EnvLight light;
    EnvGetCurrentLight(map->environment, &light);
    for (int i = 0; i < 3; ++i) {
        record->color0[i] = light.ambientColor[i];
        record->color1[i] = light.diffuseColor[i];
    }
    record->offset = light.ambient;
    record->intensity = light.diffuse;
    record->sunAngle = light.lightAngle;
    return true;
}
