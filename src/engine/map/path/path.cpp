// Path data until it is built: records without content, bodies refused.
#include "engine/map/path/pathapi.h"

#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct Path {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Path data");
}

} // namespace

Path* PathCreate(const uint32_t guid[4], uint32_t startCount, const float* startPoints) {
    (void)guid;
    (void)startCount;
    (void)startPoints;
    return new Path;
}

void PathDestroy(Path* path) {
    delete path;
}

Path* PathCreateFromData(const uint32_t guid[4], uint32_t bytes, const uint8_t* data,
                         MsProgress* progress) {
    (void)guid;
    (void)bytes;
    (void)data;
    (void)progress;
    ReportNotBuilt();
    return nullptr;
}

bool PathBloat(uint32_t level, const float rect[4], uint32_t flags, uint32_t bytes,
               const uint8_t* data, TerrainObject* terrain, Props* props, Zones* zones,
               Collision* collision, MsProgress* progress, TArray<uint8_t>* dest) {
    (void)level;
    (void)rect;
    (void)flags;
    (void)bytes;
    (void)data;
    (void)terrain;
    (void)props;
    (void)zones;
    (void)collision;
    (void)progress;
    (void)dest;
    ReportNotBuilt();
    return false;
}
