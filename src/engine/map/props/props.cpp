// Props layer until it is built: records without content, bodies refused.
#include "engine/map/props/propsapi.h"

#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct Props {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Props layer");
}

} // namespace

Props* PropsCreate(const float rect[4]) {
    (void)rect;
    return new Props;
}

void PropsDestroy(Props* props) {
    delete props;
}

Props* PropsImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps,
                   uint32_t bloated) {
    (void)rect;
    (void)bytes;
    (void)data;
    (void)deps;
    (void)bloated;
    ReportNotBuilt();
    return nullptr;
}

bool PropsBloat(uint32_t bytes, const uint8_t* data, const char16_t* deps, MsProgress* progress,
                TArray<uint8_t>* dest) {
    (void)bytes;
    (void)data;
    (void)deps;
    (void)progress;
    (void)dest;
    ReportNotBuilt();
    return false;
}

void PropsUpdate(Props*, const float*, const float*, float) {}

void PropsDraw(Props*, uint32_t, float, uint32_t, TArray<HandleRec*>*, TArray<HandleRec*>*) {}

bool PropsQueryAltitude(Props*, uint32_t, uint32_t, const float*, float, float*) {
    return false;
}

HandleRec* PropsGetModel(Props*, uint32_t) {
    return nullptr;
}
