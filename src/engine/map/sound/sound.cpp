// Map sound layer until it is built: records without content, bodies refused.
#include "engine/map/sound/mapsndapi.h"

#include "engine/map/mapnotbuilt.h"

#include <atomic>

struct MapSound {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Map sound layer");
}

} // namespace

MapSound* MapSoundCreate(const float rect[4], Environment* env) {
    (void)rect;
    (void)env;
    return new MapSound;
}

void MapSoundDestroy(MapSound* sound) {
    delete sound;
}

MapSound* MapSoundImport(const float rect[4], uint32_t bytes, const uint8_t* data,
                         const char16_t* deps) {
    (void)rect;
    (void)bytes;
    (void)data;
    (void)deps;
    ReportNotBuilt();
    return nullptr;
}

void MapSoundUpdate(MapSound*, const float*) {}
