// Zones layer until it is built: records without content, bodies refused.
#include "engine/map/zones/zonesapi.h"

#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct Zones {
    void* terrain = nullptr;
    void* env = nullptr;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Zones layer");
}

} // namespace

Zones* ZonesCreate(const float rect[4], uint32_t flags) {
    (void)rect;
    (void)flags;
    return new Zones;
}

void ZonesDestroy(Zones* zones) {
    delete zones;
}

Zones* ZonesImport(const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data,
                   const char16_t* deps) {
    (void)rect;
    (void)flags;
    (void)bytes;
    (void)data;
    (void)deps;
    ReportNotBuilt();
    return nullptr;
}

bool ZonesBloat(const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data,
                TArray<uint8_t>* dest) {
    (void)rect;
    (void)flags;
    (void)bytes;
    (void)data;
    (void)dest;
    ReportNotBuilt();
    return false;
}

void ZonesSetTerrain(Zones* zones, TerrainObject* terrain) {
    zones->terrain = terrain;
}

void ZonesSetEnvironment(Zones* zones, Environment* env) {
    zones->env = env;
}

void ZonesUpdate(Zones*, const float*, const float*) {}

void ZonesDraw(Zones*, uint32_t, float, float, uint32_t, TArray<HandleRec*>*) {}

void ZonesGetPlacements(const Zones*, uint32_t, TArray<ZonePlacementRecord>*) {}

namespace {

uint32_t s_detail = 1;

} // namespace

void ZonesSetDetail(uint32_t detail) {
    s_detail = detail ? detail : 1;
}

uint32_t ZonesGetDetail() {
    return s_detail;
}

void ZonesEnableFade(Zones*, bool) {}
