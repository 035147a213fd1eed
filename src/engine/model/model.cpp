#include "engine/model/mdlapi.h"

#include <cmath>

#include "engine/model/mdlcache.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdldraw.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlpreload.h"

namespace {

constexpr double TICKS_PER_SECOND = 100000.0;
bool s_keepCache = false;
uint32_t s_clock = 0;      // wraps; compare by signed difference
uint32_t s_purgeTicks = 0; // since the last purge
constexpr uint32_t PURGE_PERIOD_TICKS = MODEL_PURGE_TICKS + 1;

} // namespace

void ModelSetKeepCache(bool keep) {
    s_keepCache = keep;
}

bool ModelGetKeepCache() {
    return s_keepCache;
}

void ModelShutdown() {
    ModelPreloadShutdown();
    ModelPurgeUnused();
    ModelTextureFlush();
}

namespace {

uint32_t s_preloadDepth = 0;
bool s_materialMode = false;

} // namespace

void ModelForceMaterialsReady(bool preload) {
    if (preload)
        ++s_preloadDepth;
    else if (s_preloadDepth)
        --s_preloadDepth;
}

uint32_t ModelGetPreloadDepth() {
    return s_preloadDepth;
}

uint32_t ModelForceMaterialsDepth() {
    return s_preloadDepth;
}

void ModelAdvanceTime(float seconds) {
    ModelImpostorUpdate(s_clock);
    const int32_t ticks = ModelSecondsToTicks(seconds);
    s_clock += uint32_t(ticks);
    ModelPreloadPoll();
    ModelMaterialSetsExpire(ticks > 0 ? uint32_t(ticks) : 0);
    s_purgeTicks += uint32_t(ticks);
    if (int32_t(s_purgeTicks) >= int32_t(PURGE_PERIOD_TICKS)) {
        s_purgeTicks = 0;
        ModelPurgeExpired();
    }
}

uint32_t ModelGetTime() {
    return s_clock;
}

void ModelSetMaterialMode(bool on) {
    if (on != s_materialMode)
        ModelMaterialSetsFreeUnused();
    s_materialMode = on;
}

bool ModelGetMaterialMode() {
    return s_materialMode;
}

int32_t ModelSecondsToTicks(float seconds) {
    const double ticks = std::trunc(double(seconds) * TICKS_PER_SECOND);
    if (!(ticks >= -2147483647.0 && ticks <= 2147483647.0))
        return 0;
    return int32_t(ticks);
}
