// Shore layer until it is built: records without content, bodies refused.
#include "engine/map/shore/shoreapi.h"

#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct Shore {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Shore layer");
}

} // namespace

Shore* ShoreCreate(const float rect[4]) {
    (void)rect;
    return new Shore;
}

void ShoreDestroy(Shore* shore) {
    delete shore;
}

Shore* ShoreImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps) {
    (void)rect;
    (void)bytes;
    (void)data;
    (void)deps;
    ReportNotBuilt();
    return nullptr;
}

void ShoreUpdate(Shore*, float, float, const float*) {}

void ShoreSetLight(Shore*, const float*, const uint8_t*, float, const uint8_t*, float) {}

void ShoreDraw(Shore*, TArray<HandleRec*>*) {}
