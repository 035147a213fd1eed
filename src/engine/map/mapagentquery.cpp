// What the agent view's effects read of the current map: the light and sun.
#include "engine/map/environment/envapi.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"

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
