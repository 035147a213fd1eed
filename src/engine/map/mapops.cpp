// The thin operations: each takes one layer of the current map and calls it. Props are
// named by the keys the server gives them, so an unknown key, or no map or props at all,
// does nothing instead of stopping the program.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/cubemap/cubeapi.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/locations/locapi.h"
#include "engine/map/mapint.h"
#include "engine/map/occluders/occapi.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathdebug.h"
#include "engine/map/props/propsapi.h"
#include "engine/map/sight/sightapi.h"
#include "engine/map/terrain/trnapi.h"

namespace {

constexpr uint32_t PATH_DEBUG_COLOR = 0xFF00FF00;
constexpr float PATH_DEBUG_RADIUS = 10.0f;

bool s_collect = false;
MapPropTintProc s_tintProc = nullptr;

Map* CurrentMap() {
    Map* map = MapGetCurrent();
    ASSERT(map);
    return map;
}

TerrainObject* Terrain() {
    Map* map = CurrentMap();
    ASSERTMSG(map->terrain, "map->terrain");
    return map->terrain;
}

Environment* Env() {
    Map* map = CurrentMap();
    ASSERTMSG(map->environment, "map->environment");
    return map->environment;
}

// The prop index of a key, PROPS_NO_KEY when there is none to find.
uint32_t FindProp(uint32_t key, Props** props) {
    Map* map = MapGetCurrent();
    *props = map ? map->props : nullptr;
    return *props ? PropsFindByKey(*props, key) : PROPS_NO_KEY;
}

// Calls act(props, prop index) for the prop of a key, when there is one.
template <class Act> void WithProp(uint32_t key, Act act) {
    Props* props = nullptr;
    const uint32_t prop = FindProp(key, &props);
    if (prop != PROPS_NO_KEY)
        act(props, prop);
}

float DebugAltitude(uintptr_t, float x, float y) {
    return MapGetAltitude({x, y, 0, 0}, PATH_DEBUG_RADIUS);
}

void TintTrampoline(HandleRec* texture, uint32_t user, uint32_t isSlot2) {
    if (s_tintProc)
        s_tintProc(texture, user, isSlot2 != 0);
}

} // namespace

HandleRec* MapGetCubeMapById(uint32_t kind) {
    Map* map = MapGetCurrent();
    if (!map || !map->cubeMap)
        return nullptr;
    return CubeMapGetCharacterSample(map->cubeMap, kind);
}

void MapEnableTerrainTasks(bool on) {
    TerrainEnableTasks(Terrain(), on ? 1 : 0);
}

void MapSetTerrainBudget(uint32_t level) {
    TerrainSetBudget(Terrain(), level);
}

void MapToggleTerrainOutline() {
    TerrainToggleOutlineDebug(Terrain());
}

HandleRec* MapGetTerrainLightTexture(uint32_t x, uint32_t y) {
    return TerrainGetChunkLightMap(Terrain(), x, y, nullptr);
}

const uint16_t* MapGetTerrainTileColors(uint32_t* count) {
    return TerrainGetTileColors(Terrain(), count);
}

const uint32_t* MapGetTerrainTileProps(uint32_t* count) {
    return TerrainGetTileProps(Terrain(), count);
}

namespace {

// The server orders fireworks: without a map or environment the order is dropped, logged.
Environment* FireworksEnv() {
    Map* map = MapGetCurrent();
    if (map && map->environment)
        return map->environment;
    LogMsgA(2, "Fireworks ordered without a map environment: ignored");
    return nullptr;
}

} // namespace

void MapEnvStartFireworks(const char16_t* const textures[4], const char16_t* skyTexture,
                          const char16_t* sound, uint32_t colorSet) {
    if (Environment* env = FireworksEnv())
        EnvFireworksStart(env, textures, skyTexture, sound, colorSet);
}

void MapEnvStopFireworks() {
    if (Environment* env = FireworksEnv())
        EnvFireworksStop(env);
}

void MapEnvGetLight(uint32_t kind, EnvLight* light) {
    switch (kind) {
    case MAP_ENV_LIGHT_CURRENT:
        EnvGetCurrentLight(Env(), light);
        break;
    case MAP_ENV_LIGHT_GLOBAL:
        EnvGetGlobalLight(Env(), light);
        break;
    default:
        FATAL("No valid case for switch variable 'type'");
    }
}

void MapEnvSetLightZone(uint32_t zone) {
    EnvSelectLightZone(Env(), zone);
}

uint32_t MapEnvGetWaterType() {
    return EnvGetWaterType(Env());
}

float MapGetWaterLevel() {
    // The agent view's effects ask between maps too.
    Map* map = MapGetCurrent();
    return map ? MapWaterGetLevel(map->water) : 0.0f;
}

bool MapHasWater() {
    const Map* map = MapGetCurrent();
    return map && map->water;
}

void MapPropSetBlitTexture(uint32_t key, uint32_t slot) {
    WithProp(key, [&](Props* props, uint32_t prop) { PropsApplyBlitTexture(props, prop, slot); });
}

void MapPropPlaySequence(uint32_t key, uint32_t sequenceId, uint32_t playFlags) {
    WithProp(key, [&](Props* props, uint32_t prop) {
        PropsPlaySequence(props, prop, sequenceId, playFlags);
    });
}

void MapPropSetTexAdjust(uint32_t key, const float values[5]) {
    WithProp(key, [&](Props* props, uint32_t prop) { PropsSetTexAdjust(props, prop, values); });
}

void MapPropSetTexCallback(uint32_t key, PropTexCallback callback, uint32_t user) {
    WithProp(key, [&](Props* props, uint32_t prop) {
        PropsSetTexCallback(props, prop, callback, user);
    });
}

void MapPropSetTintCallback(uint32_t key, bool on, MapPropTintProc proc) {
    // The props keep plain callbacks; the one tint procedure is reached through a trampoline.
    if (on)
        s_tintProc = proc;
    MapPropSetTexCallback(key, on ? TintTrampoline : nullptr, 0);
}

void MapPropsCycleVisMode() {
    Map* map = CurrentMap();
    if (map->props)
        PropsCycleVisMode(map->props);
}

const char16_t* MapGetPropModelName(uint32_t propIndex) {
    Map* map = CurrentMap();
    if (!map->props || propIndex >= PropsGetCount(map->props))
        return nullptr;
    return PropsGetModelName(map->props, propIndex);
}

void MapSetPropLayerOpen(uint32_t key, uint32_t layer, bool open) {
    Props* props = nullptr;
    const uint32_t prop = FindProp(key, &props);
    Path* path = MapGetCurrent() ? MapGetCurrent()->path : nullptr;
    if (prop == PROPS_NO_KEY || !path)
        return;
    const uint32_t plane = PathFindPropPlane(path, prop, layer);
    if (!plane)
        return;
    if (open)
        PathUnblockPlane(path, plane);
    else
        PathBlockPlane(path, plane);
}

void MapSightSetState(uint32_t key, uint32_t state) {
    Map* map = MapGetCurrent();
    if (map && map->sight)
        SightSetPlacementState(map->sight, key, state);
}

bool MapIsPathInSync() {
    Map* map = MapGetCurrent();
    return !map || !map->path || PathIsInSync(map->path);
}

void MapTogglePathDebugModels(const char16_t* textureName) {
    (void)textureName; // the debug view draws in one colour
    Map* map = CurrentMap();
    if (map->path)
        PathDebugToggle(map->path, PATH_DEBUG_COLOR, DebugAltitude, 0);
}

const MapMissionStart* MapGetMissionStart(uint32_t type, uint32_t index) {
    return MapMissionGetStart(&CurrentMap()->mission, type, index);
}

uint32_t MapGetMissionStartCount(uint32_t type) {
    return MapMissionGetStartCount(&CurrentMap()->mission, type);
}

void MapShowOcclusionPlanes() {
    OccludersShowRequest();
}

uint32_t MapGetLocationCount(uint32_t kind) {
    Map* map = MapGetCurrent();
    return map ? LocationsGetCount(map->locations, kind) : 0;
}

bool MapGetLocationPoint(uint32_t kind, uint32_t index, float point[2]) {
    Map* map = MapGetCurrent();
    const MapLocation* location = map ? LocationsGetPoint(map->locations, kind, index) : nullptr;
    if (!location)
        return false;
    point[0] = location->x;
    point[1] = location->y;
    return true;
}

void MapCollectSwitch(bool on) {
    s_collect = on;
}

bool MapGetCollectSwitch() {
    return s_collect;
}
