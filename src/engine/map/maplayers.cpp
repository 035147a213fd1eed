// Light until its layer is built: an empty record for every map, and a body of light refused
// ("not built", logged once).
#include "engine/map/mapint.h"
#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct MapLight {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_lightReported{false};

} // namespace

MapLight* MapLightCreate() {
    return new MapLight;
}

void MapLightDestroy(MapLight* light) {
    delete light;
}

bool MapLightRead(MapLight* light, uint32_t bytes, const uint8_t* data) {
    (void)light, (void)bytes, (void)data;
    MapReportNotBuilt(&s_lightReported, "Light layer");
    return false;
}
