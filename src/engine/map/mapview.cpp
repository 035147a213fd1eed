// Tile textures and the preferences, which are only kept until their layers read them.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnapi.h"

namespace {

uint32_t s_prefs[MAP_PREFS];

} // namespace

bool MapConvertTileTexture(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* out) {
    out->Clear();
    if (TerrainTileConvert(data, bytes, out))
        return true;
    out->Clear();
    return false;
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
