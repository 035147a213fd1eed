// Locations layer until it is built: records without content, bodies refused.
#include "engine/map/locations/locapi.h"

#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct Locations {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Locations layer");
}

} // namespace

Locations* LocationsCreate() {
    return new Locations;
}

void LocationsDestroy(Locations* locations) {
    delete locations;
}

Locations* LocationsLoad(uint32_t bytes, const uint8_t* data) {
    (void)bytes;
    (void)data;
    ReportNotBuilt();
    return nullptr;
}

bool LocationsExpand(uint32_t bytes, const uint8_t* data, TArray<uint8_t>* dest) {
    (void)bytes;
    (void)data;
    (void)dest;
    ReportNotBuilt();
    return false;
}
