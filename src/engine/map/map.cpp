#include "engine/map/mapapi.h"

#include "base/os/win32/exe/errdump/errapi.h"

// No map exists yet: nothing is loaded and no line meets anything.

bool MapIsCreated() {
    return false;
}

bool MapLineTest(const MapPoint*, const MapPoint*, uint32_t, float*, float*) {
    return false;
}

// Without the map layer there are no expanded streams: the file is kept as received.
uint32_t MapBloatBytes(uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) {
    return 1;
}

void MapBloatTerrainTexture(uint32_t, const uint8_t*, TArray<uint8_t>* newBytes) {
    newBytes->Clear();
}

HMap MapCreate(const char16_t*) {
    return nullptr;
}

namespace {

uint32_t s_prefs[MAP_PREFS];

} // namespace

uint32_t MapGetPref(uint32_t pref) {
    ASSERTMSG(pref < MAP_PREFS, "pref < MAP_PREFS");
    return s_prefs[pref];
}

void MapSetPref(uint32_t pref, uint32_t value) {
    ASSERTMSG(pref < MAP_PREFS, "pref < MAP_PREFS");
    s_prefs[pref] = value;
}

void MapApplyTerrainPrefs() {}
