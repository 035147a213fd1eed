// Environment layer until it is built: records without content, bodies refused.
#include "engine/map/environment/envapi.h"

#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct Environment {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Environment layer");
}

} // namespace

Environment* EnvCreate(const float rect[4]) {
    (void)rect;
    return new Environment;
}

void EnvDestroy(Environment* env) {
    delete env;
}

Environment* EnvImport(const float rect[4], uint32_t bytes, const uint8_t* data,
                       const char16_t* deps, TerrainObject* terrain, MapWater* water) {
    (void)rect;
    (void)bytes;
    (void)data;
    (void)deps;
    (void)terrain;
    (void)water;
    ReportNotBuilt();
    return nullptr;
}
