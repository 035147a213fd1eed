// The terrain object until its import is built: an empty record per map; Terrain bodies are
// refused ("not built", logged once).
#include "engine/map/terrain/trnapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct TerrainObject {
    float rect[4];
    uint32_t flags;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Terrain import");
}

} // namespace

TerrainObject* TerrainCreate(const float mapRect[4], uint32_t mapFlags) {
    return new TerrainObject{{mapRect[0], mapRect[1], mapRect[2], mapRect[3]}, mapFlags};
}

TerrainObject* TerrainCreateFromData(const float mapRect[4], uint32_t mapFlags, uint32_t bytes,
                                     const uint8_t* data, const char16_t* deps,
                                     MsProgress* progress) {
    (void)mapRect, (void)mapFlags, (void)progress;
    ASSERT(bytes && data && deps);
    ReportNotBuilt();
    return nullptr;
}

void TerrainDestroy(TerrainObject* terrain) {
    ASSERT(terrain);
    delete terrain;
}

bool TerrainBloat(const float mapRect[4], uint32_t mapFlags, uint32_t bytes, const uint8_t* data,
                  MsProgress* progress, TArray<uint8_t>* dest) {
    (void)mapRect, (void)mapFlags, (void)bytes, (void)data, (void)progress, (void)dest;
    ReportNotBuilt();
    return false;
}
