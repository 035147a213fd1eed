// Collision layer until it is built: records without content, bodies refused.
#include "engine/map/collision/collapi.h"

#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct Collision {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Collision layer");
}

} // namespace

Collision* CollisionCreate() {
    return new Collision;
}

void CollisionDestroy(Collision* collision) {
    delete collision;
}

Collision* CollisionCreateFromData(uint32_t bytes, const uint8_t* data) {
    (void)bytes;
    (void)data;
    ReportNotBuilt();
    return nullptr;
}
