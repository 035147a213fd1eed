// The per-frame update, drawing, queries and preferences until their layers are built: the
// map has nothing to move, draw or hit, and the preferences are only kept.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/mapapi.h"

#include <cmath>

namespace {

uint32_t s_prefs[MAP_PREFS];

} // namespace

bool MapLineTest(const MapPoint*, const MapPoint*, uint32_t, float*, float*) {
    return false;
}

void MapBloatTerrainTexture(uint32_t, const uint8_t*, TArray<uint8_t>* newBytes) {
    newBytes->Clear();
}

uint32_t MapGetPref(uint32_t pref) {
    ASSERTMSG(pref < MAP_PREFS, "pref < MAP_PREFS");
    return s_prefs[pref];
}

void MapSetPref(uint32_t pref, uint32_t value) {
    ASSERTMSG(pref < MAP_PREFS, "pref < MAP_PREFS");
    s_prefs[pref] = value;
}

void MapApplyTerrainPrefs() {}

void MapUpdate(float seconds, const MapPoint& eye, const MapPoint& target, const MapPoint& up,
               MapPoint* viewDir) {
    (void)seconds, (void)up;
    const float d[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    *viewDir =
        length > 0 ? MapPoint{d[0] / length, d[1] / length, d[2] / length} : MapPoint{0, 1, 0};
}

void MapDrawReflection(float seconds, uint32_t count, HandleRec* const* models) {
    (void)seconds, (void)count, (void)models;
}

void MapDraw(float seconds, TArray<HandleRec*>* models) {
    (void)seconds;
    models->Clear();
}
