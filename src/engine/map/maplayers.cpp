// Water and light until their layers are built: empty records for every map, and a body of
// water or light refused ("not built", logged once each).
#include "engine/map/mapint.h"
#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct MapWater {
    uint32_t unused = 0;
};

struct MapLight {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_waterReported{false};
std::atomic<bool> s_lightReported{false};

} // namespace

MapWater* MapWaterCreate() {
    return new MapWater;
}

void MapWaterDestroy(MapWater* water) {
    delete water;
}

MapWater* MapWaterRead(uint32_t bytes, const uint8_t* data, const char16_t* deps) {
    (void)bytes, (void)data, (void)deps;
    MapReportNotBuilt(&s_waterReported, "Water layer");
    return nullptr;
}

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

float MapWaterGetLevel(const MapWater*) {
    return 0;
}

void MapWaterAddModels(MapWater*, TArray<HandleRec*>*) {}

void MapWaterRenderReflection(MapWater*, TArray<HandleRec*>*) {}

void MapOverlaysAddModels(Map*, TArray<HandleRec*>*) {}
