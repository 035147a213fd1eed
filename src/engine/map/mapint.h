// The map record and the chunk-type table behind the map file drivers.
#pragma once

#include "engine/map/mapapi.h"
#include "engine/map/water/waterapi.h"

struct CubeMap;
struct MapCollision;
struct Environment;
struct MapLocations;
struct MapLight;
struct MapOverlayList;
struct MapSound;
struct MapVisData;
struct MapWater;
struct Occluders;
struct Path;
struct PathEngine;
struct Props;
struct Shore;
struct Sight;
struct TerrainObject;
struct Zones;

// The detail level sits in the top byte of the map's flags; from the high level on, models
// draw with their full materials.
constexpr uint32_t MAP_LEVEL_SHIFT = 24;
constexpr uint32_t MAP_HIGH_LEVEL = 3;

// Light body: magic "LITE", version, u16 count, then 24-byte records {s32 x, y, z, u32 near,
// u32 far, 3 colour bytes, u8 intensity code}.
constexpr uint32_t MAP_LIGHT_MAGIC = 0x4554494C;
constexpr uint8_t MAP_LIGHT_VERSION = 2;
constexpr uint32_t MAP_LIGHT_RECORD_BYTES = 24;

struct MapLightRec {
    float x, y, z;
    uint8_t color[3]; // in GrLightCreate's order
    float intensity;
    float nearDist, farDist;
};

struct MapLight {
    TArray<MapLightRec> records;
    TArray<HandleRec*> handles; // handle i is record i's graphics light
};

struct Map {
    uint32_t type = 0;
    MapParams params = {};
    MapLocations* locations = nullptr;
    MapMission mission;
    Path* path = nullptr;
    PathEngine* pathEngine = nullptr;
    Props* props = nullptr;
    Sight* sight = nullptr;
    TerrainObject* terrain = nullptr;
    MapCollision* collision = nullptr;
    uint32_t gameMapId = 0;
    uint32_t frameCount = 0;
    MapPoint lastEye = {}, lastTarget = {}, lastUp = {};
    uint32_t cinematic = 0;
    uint32_t updateFlags = 0;
    CubeMap* cubeMap = nullptr;
    uint32_t pathView = 0;
    Environment* environment = nullptr;
    MapLight* light = nullptr;
    uint32_t layerMask = ~0u;
    TArray<HandleRec*> renderModels;
    Occluders* occluders = nullptr;
    Shore* shore = nullptr;
    MapSound* sound = nullptr;
    MapVisData* visData = nullptr;
    MapWater* water = nullptr;
    Zones* zones = nullptr;
    MapOverlayList* overlays = nullptr;
    bool overlayCameraMoved = false; // set by the update when the camera changed
    MapPoint listener = {};
    MapPoint viewDir = {0, 1, 0}; // kept for a camera whose eye equals its target
};

// What one expansion's chunks hand to later chunks of the same expansion.
struct MapBloatState {
    MapParams params;
    Props* props;
    Zones* zones;
    TerrainObject* terrain;
    MapCollision* collision;
};

// Handler argument lists of the chunk-type table.
using MapChunkCreateProc = void (*)(float width, float height, uint32_t type, uint32_t stage,
                                    MsProgress* progress, Map* map);
using MapChunkDestroyProc = void (*)(uint32_t stage, Map* map);
using MapChunkLoadProc = bool (*)(uint32_t stage, const char16_t* fileName, uint32_t type,
                                  uint32_t bytes, const uint8_t* data, const char16_t* deps,
                                  MsProgress* progress, Map* map);
using MapChunkExpandProc = bool (*)(uint32_t dstStage, uint32_t type, uint32_t bytes,
                                    const uint8_t* data, const char16_t* deps, MapBloatState* state,
                                    MsProgress* progress, TArray<uint8_t>* dest);

struct MapChunkInfo {
    const char* name;
    MapChunkCreateProc create;
    MapChunkDestroyProc destroy;
    MapChunkLoadProc load;
    MapChunkExpandProc expand;
};

struct MapChunkEntry {
    uint32_t chunkType;
    uint32_t flags; // MAP_ENTRY_NO_DEPS
};
constexpr uint32_t MAP_ENTRY_NO_DEPS = 1;

struct MapTypeInfo {
    const MapChunkEntry* entries;
    uint32_t count;
    uint32_t readStage;
    uint32_t containerType; // of the expanded files written
};

constexpr unsigned MAP_SHOWN_NAME_CHARS = 16;

// clang-format off
bool     MapIsPlayback();                                // an event file plays back here
// The name as log lines show it: an archive file's id as "%#08x", else the name itself.
const char16_t* MapShownName(const char16_t* fileName, char16_t shown[MAP_SHOWN_NAME_CHARS]);
const MapChunkInfo& MapGetChunkInfo(uint32_t chunkType);
const MapTypeInfo&  MapGetTypeInfo(uint32_t type);
Map*     MapAlloc(uint32_t type);                        // an empty record; mission lists empty
void     MapFree(Map* map);                              // the record's own parts and the record

// Test hook: every handler the drivers call, with the handler kind and chunk type, before it runs.
enum class MapHandler { Create, Destroy, Load, Expand };
using MapTraceProc = void (*)(MapHandler handler, uint32_t chunkType);
void     MapSetTrace(MapTraceProc proc);                 // null: no tracing
void     MapTrace(MapHandler handler, uint32_t chunkType);

// Layers of the map core: light and visibility data.
MapLight*   MapLightCreate();                            // no lights
void        MapLightDestroy(MapLight* light);            // closes its lights; null ignored
bool        MapLightRead(MapLight* light, uint32_t bytes, const uint8_t* data); // false: broken, none added
uint32_t    MapLightAdd(MapLight* light, const MapLightRec& rec); // makes its graphics light; the index
void        MapVisReset();                               // per-map visibility state
MapVisData* MapVisDataRead(const float rect[4], uint32_t bytes, const uint8_t* data); // null: none
void        MapVisDataDestroy(MapVisData* visData);

// What the water's reflection draws at a reflections preference (0..3) and the environment's
// water flags: the caller's models, props and zones, the terrain (bits in the flags' order).
constexpr uint32_t MAP_REFLECT_CALLER_MODELS = 1;
constexpr uint32_t MAP_REFLECT_PROPS_ZONES = 2;
constexpr uint32_t MAP_REFLECT_TERRAIN = 4;
uint32_t    MapReflectionContent(uint32_t preference, uint32_t waterFlags);

// Test hook: the steps of MapUpdate and the draws, in order.
enum class MapStep {
    Sound, Environment, Shore, Visibility, AllVisible, EndScene, Light, Terrain, Props, Zones,
    Listener, DrawProps, DrawZones, DrawOverlays, DrawTerrain, DrawShore, DrawSky, DrawWater,
    ReflectTerrain, ReflectSky,
};
using MapStepProc = void (*)(MapStep step);
void        MapSetStepTrace(MapStepProc proc);           // null: none
// clang-format on
