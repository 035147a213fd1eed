// Sight layer until it is built: records without content, bodies refused.
#include "engine/map/sight/sightapi.h"

#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct Sight {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Sight layer");
}

} // namespace

Sight* SightCreate(const uint32_t guid[4], const float rect[4]) {
    (void)guid;
    (void)rect;
    return new Sight;
}

void SightDestroy(Sight* sight) {
    delete sight;
}

Sight* SightImport(const uint32_t guid[4], const float rect[4], uint32_t bytes,
                   const uint8_t* data) {
    (void)guid;
    (void)rect;
    (void)bytes;
    (void)data;
    ReportNotBuilt();
    return nullptr;
}

bool SightBloat(const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data,
                Props* props, Zones* zones, MsProgress* progress, TArray<uint8_t>* dest) {
    (void)rect;
    (void)flags;
    (void)bytes;
    (void)data;
    (void)props;
    (void)zones;
    (void)progress;
    (void)dest;
    ReportNotBuilt();
    return false;
}
