/*
 * Three entry points share one atomic flag: whichever is called first logs the notice, and later
 * calls do nothing.
 */
#include "engine/map/mapcinematic.h"

#include <atomic>

#include "engine/map/mapnotbuilt.h"

namespace {

std::atomic<bool> s_reported{false};

void Report() {
    if (!s_reported.exchange(true))
        LogMsgA(2, "Map cinematic mode not built: the map ignores cut-scenes");
}

} // namespace

void MapCinematicBegin() {
    Report();
}

void MapCinematicEnd() {
    Report();
}

void MapSetTerrainSetting(uint32_t) {
    Report();
}
