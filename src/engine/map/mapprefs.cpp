// Map preferences and the cinematic switches. The preferences are process-wide and outlive
// maps; full detail acts only on a change, so the models' nesting counters stay balanced.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/mapint.h"
#include "engine/map/props/propsapi.h"
#include "engine/map/sound/mapsndapi.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/zones/zonesapi.h"
#include "engine/model/mdlapi.h"

namespace {

constexpr float FULL_DETAIL_ENV_FACTOR = 1.55f;
constexpr float FULL_DETAIL_LOD_FACTOR = 10.0f;
constexpr uint32_t FULL_DETAIL_LEVEL = 2;
constexpr uint32_t TERRAIN_BUDGET_NORMAL = 0;
constexpr uint32_t TERRAIN_BUDGET_CINEMATIC = 1;

struct Prefs {
    uint32_t visibilityDebug = 0;
    uint32_t reflections = 2;
    bool fullDetail = false;
};

// The function-local static is constructed on first use, so the defaults are in place however
// early a preference is read or set.
Prefs& ThePrefs() {
    static Prefs prefs;
    return prefs;
}

TerrainObject* CurrentTerrain() {
    Map* map = MapGetCurrent();
    return map ? map->terrain : nullptr;
}

void SetFullDetail(bool on) {
    if (on == ThePrefs().fullDetail)
        return;
    ThePrefs().fullDetail = on;
    // Normal detail is level 1, not 0; the two factors below likewise return to 1 when full detail
    // goes off.
    const uint32_t level = on ? FULL_DETAIL_LEVEL : 1;
    EnvSetDetailFactor(on ? FULL_DETAIL_ENV_FACTOR : 1.0f);
    ZonesSetDetail(level);
    PropsSetDetail(level);
    TerrainSetDetailLevel(level);
    TerrainSetLodFactor(CurrentTerrain(), on ? FULL_DETAIL_LOD_FACTOR : 1.0f);
    ModelForceTopDetail(on);
    ModelSuppressImpostors(on);
}

// The layers a cinematic switches, each only where the map has it.
void SwitchLayers(Map* map, bool cinematic) {
    if (map->terrain)
        TerrainSetBudget(map->terrain,
                         cinematic ? TERRAIN_BUDGET_CINEMATIC : TERRAIN_BUDGET_NORMAL);
    // Tasks are only switched on here, at the end of a cinematic; the start of one does not touch
    // them.
    if (map->terrain && !cinematic)
        TerrainEnableTasks(map->terrain, 1);
    // Fading of props and zones runs opposite to the cinematic: off while it plays, on again
    // afterwards.
    if (map->props)
        PropsSetFading(map->props, !cinematic);
    if (map->zones)
        ZonesEnableFade(map->zones, !cinematic);
    if (map->sound)
        MapSoundEnable(map->sound, cinematic ? 0 : 1, 1);
}

} // namespace

// Terrain quality is read back from the terrain layer and not kept in Prefs. A number without a
// case is fatal here, while MapSetPref ignores it.
uint32_t MapGetPref(uint32_t pref) {
    switch (pref) {
    case MAP_PREF_VISIBILITY_DEBUG:
        return ThePrefs().visibilityDebug;
    case MAP_PREF_REFLECTIONS:
        return ThePrefs().reflections;
    case MAP_PREF_TERRAIN_QUALITY:
        return TerrainGetPref(TERRAIN_PREF_TEX_QUALITY);
    default:
        FATAL("No valid case for switch variable 'pref'");
    }
}

void MapSetPref(uint32_t pref, uint32_t value) {
    switch (pref) {
    case MAP_PREF_VISIBILITY_DEBUG:
        ThePrefs().visibilityDebug = value;
        break;
    case MAP_PREF_REFLECTIONS:
        // The value is kept here for MapGetPref and passed on to the terrain layer, so both places
        // must be updated together.
        ThePrefs().reflections = value;
        TerrainSetPref(TERRAIN_PREF_REFLECTIONS, value);
        break;
    case MAP_PREF_TERRAIN_QUALITY:
        TerrainSetPref(TERRAIN_PREF_TEX_QUALITY, value);
        break;
    case MAP_PREF_FULL_DETAIL:
        // Any nonzero value means on, so setting 1 and then 2 is one change and the second call
        // does nothing.
        SetFullDetail(value != 0);
        break;
    default:
        break;
    }
}

void MapApplyTerrainPrefs() {
    if (TerrainObject* terrain = CurrentTerrain())
        TerrainApplyPrefs(terrain);
}

// Beginning needs a current map and asserts it, while MapEndCinematic returns quietly when there
// is none.
void MapBeginCinematic() {
    Map* map = MapGetCurrent();
    ASSERT(map);
    map->cinematic = 1;
    SwitchLayers(map, true);
}

void MapEndCinematic() {
    Map* map = MapGetCurrent();
    if (!map)
        return;
    map->cinematic = 0;
    SwitchLayers(map, false);
}
