// Occluders layer until it is built: records without content, bodies refused.
#include "engine/map/occluders/occapi.h"

#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct Occluders {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Occluders layer");
}

} // namespace

Occluders* OccludersCreate() {
    return new Occluders;
}

void OccludersDestroy(Occluders* occluders) {
    delete occluders;
}

Occluders* OccludersImport(uint32_t bytes, const uint8_t* data, const char16_t* deps) {
    (void)bytes;
    (void)data;
    (void)deps;
    ReportNotBuilt();
    return nullptr;
}

uint32_t OccludersGatherPolys(Occluders*, const float*, TArray<float>* points) {
    points->Shrink(0);
    return 0;
}
