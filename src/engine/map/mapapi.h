// World map. Each thread has at most one current map (slot 5 of its context); every Map…
// operation without a map argument works on it, so game code never holds a map. A map file
// is a chunk container read at the bloated stage: when its expanded stream is missing or
// unreadable, the stored stream is expanded once into it. Map files are outside data: a bad
// chunk fails the load (logged), and a failed load or expansion leaves nothing half-built,
// neither a map nor an archive stream.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/mschunk.h"

#include <cstdint>

struct Map;
struct Path;
struct HandleRec;
template <class T> class TTiledCursor;

struct MapPoint {
    float x, y, z;
};

constexpr uint32_t MAP_TEST_TERRAIN = 0x10;

// Map types and their container types; the client builds type 0 only.
constexpr uint32_t MAP_TYPE_CLIENT = 0;
constexpr uint32_t MAP_TYPE_EDIT = 1;
constexpr uint32_t MAP_TYPE_SERVER = 2;
constexpr uint32_t MAP_TYPE_EDIT_BLOATED = 3;
constexpr uint32_t MAP_TYPES = 4;
constexpr uint32_t MAP_STAGES = 3;

// Chunk ids: base type | part << 24 | stage << 28.
constexpr uint32_t MAP_TYPE_SHIFT = 24;
constexpr uint32_t MAP_PART_DATA = 0;
constexpr uint32_t MAP_PART_DEPENDENCIES = 1;

// Chunk types (the rows of the chunk-type table).
constexpr uint32_t MAP_CHUNK_HEADER = 0;
constexpr uint32_t MAP_CHUNK_EDITOR_OLD = 1;
constexpr uint32_t MAP_CHUNK_TERRAIN = 2;
constexpr uint32_t MAP_CHUNK_ZONES = 3;
constexpr uint32_t MAP_CHUNK_PROPS = 4;
constexpr uint32_t MAP_CHUNK_OBSOLETE1 = 5;
constexpr uint32_t MAP_CHUNK_WATER = 6;
constexpr uint32_t MAP_CHUNK_MISSION = 7;
constexpr uint32_t MAP_CHUNK_PATH = 8;
constexpr uint32_t MAP_CHUNK_ENVIRONMENT = 9;
constexpr uint32_t MAP_CHUNK_LOCATIONS = 10;
constexpr uint32_t MAP_CHUNK_OBSOLETE2 = 11;
constexpr uint32_t MAP_CHUNK_PARAMS = 12;
constexpr uint32_t MAP_CHUNK_EDITOR = 13;
constexpr uint32_t MAP_CHUNK_COLLISION = 14;
constexpr uint32_t MAP_CHUNK_LIGHT = 15;
constexpr uint32_t MAP_CHUNK_SHORE = 16;
constexpr uint32_t MAP_CHUNK_SIGHT = 17;
constexpr uint32_t MAP_CHUNK_SOUND = 18;
constexpr uint32_t MAP_CHUNK_CUBEMAP = 19;
constexpr uint32_t MAP_CHUNK_VISDATA = 20;
constexpr uint32_t MAP_CHUNK_OCCLUDERS = 21;
constexpr uint32_t MAP_CHUNK_PATHENGINE = 22;
constexpr uint32_t MAP_CHUNK_TYPES = 23;

// Header chunk.
constexpr uint32_t MAP_HEADER_MAGIC = 0x39871124;
constexpr uint32_t MAP_HEADER_VERSION = 3;
constexpr uint32_t MAP_HEADER_BYTES = 8;

// Dependencies part.
constexpr uint32_t MAP_DEPS_SIGNATURE = 0x29939830;
constexpr uint32_t MAP_DEPS_OLD_SIGNATURE = 0x76981124;
constexpr uint32_t MAP_DEPS_VERSION = 1;
constexpr uint32_t MAP_DEPS_HEADER_BYTES = 5;
constexpr uint32_t MAP_NAME_CHARS = 260; // a dependency name is 1..259 characters

// Map Parameters chunk.
constexpr uint32_t MAP_PARAMS_MAGIC = 0x5943EEEF;
constexpr uint32_t MAP_PARAMS_VERSION = 2;
constexpr uint32_t MAP_PARAMS_BYTES = 41;
constexpr uint32_t MAP_FLAG_HIGH_LEVEL = 0x20; // set when the level is 3 or more
constexpr float MAP_CHUNK_UNITS = 3072.0f;     // a terrain chunk's side in world units
constexpr uint32_t MAP_PARTITION_TILES = 16;   // tiles of the layers' partition cells (1536 units)
constexpr float MAP_DEFAULT_SIZE = 6144.0f;    // the default map's side

// Mission chunk.
constexpr uint32_t MAP_MISSION_MAGIC = 0x40010020;
constexpr uint32_t MAP_MISSION_VERSION = 10;
constexpr uint32_t MAP_MISSION_START_TYPES = 3;

struct MapParams {
    float rect[4];    // x0, y0, x1, y1
    uint32_t flags;   // top byte: the map's level
    uint32_t guid[4]; // the stored identifier XOR the file name's hash
};

struct MapMissionStart {
    float x, y;
    float angle; // radians
    uint32_t id;
};

struct MapMission {
    TArray<MapMissionStart> starts[MAP_MISSION_START_TYPES];
    float eye[3];
    float target[3];
};

// Weighted progress of a load or expansion: a stack of {begin, end} tasks, each a share of the
// task below it, reported as one fraction through the callback.
using MsProgressProc = void (*)(uint32_t zero, uintptr_t user, float progress);

class MsProgress {
public:
    MsProgress(MsProgressProc proc, uintptr_t user);
    void BeginTask(float cost); // cost <= 1, a share of the current task
    void EndTask();             // the task is done; reports its end
    void SetFraction(float f);  // progress within the current task
    float Current() const { return m_current; }
    unsigned Depth() const { return m_tasks.Count(); } // the root task counts

private:
    struct Task {
        float begin, end;
    };
    void Report();

    MsProgressProc m_proc;
    uintptr_t m_user;
    float m_current = 0;
    float m_position = 0;
    float m_reported = 0;
    TArray<Task> m_tasks;
};

// Maps a dependency name; returns the name to use (buffer of chars characters may hold it).
using MapNameMapProc = const char16_t* (*)(const char16_t* name, unsigned chars, char16_t* buffer,
                                           uintptr_t value);

// clang-format off
// The current map.
bool     MapCreate(const char16_t* fileName, MsProgressProc progressProc, uintptr_t progressUser);
void     MapDestroyCurrent();                            // stops all sounds (500 ms fade) too
bool     MapIsCreated();                                 // the calling thread's context holds a map
void     MapSetId(uint32_t id);                          // the game's id of the current map
uint32_t MapGetId();                                     // 0 until set or without a map
void     MapGetRect(float rect[4]);                      // x0, y0, x1, y1; zeros without a map
const MapParams*  MapGetParams();                        // null without a map
const MapMission* MapGetMission();                       // null without a map
Map*     MapGetCurrent();                                // null without a map
// The cube texture of the current map's probe nearest to point (not the caller's); null
// without a current map or cube-map layer.
HandleRec* MapGetCubeMap(const float point[3]);

// Map files.
Map*     MapCreateEmpty(uint32_t type, float width, float height, MsProgress* progress);
Map*     MapImport(uint32_t type, const char16_t* fileName, uint32_t bytes, const uint8_t* data,
                   MsProgress* progress);                // null: logged
void     MapDestroy(Map* map);
Map*     MapLoadFile(const char16_t* fileName, uint32_t type, MsProgress* progress);
// Expands a map file of the stage before dstStage; appends the new file to output on success.
bool     MapBloat(const char16_t* fileName, uint32_t bytes, const uint8_t* data, uint32_t mapType,
                  uint32_t dstStage, MsProgress* progress, TArray<uint8_t>* output,
                  MapNameMapProc nameMap, uintptr_t nameMapValue);
// Expands stored bytes and writes them as stream 1 of the file id.
bool     MapRebloatFile(uint32_t fileId, uint32_t type, uint32_t bytes, const uint8_t* data,
                        TArray<uint8_t>* output, MsProgress* progress);
// A received client map: its expanded stream is written; the current map is not touched.
bool     MapRebloatFromData(uint32_t fileId, uint32_t bytes, const uint8_t* data,
                            TArray<uint8_t>* output, MsProgressProc progressProc,
                            uintptr_t progressUser);
uint32_t MapChunkId(uint32_t baseId, uint32_t part, uint32_t stage);
const char* MapChunkName(uint32_t chunkType);            // the row's display name

// Dependencies parts: names back to back, each with its terminator.
bool     MapDepsRead(uint32_t bytes, const uint8_t* data, TArray<char16_t>* list);
void     MapDepsWrite(const char16_t* list, TArray<uint8_t>* output); // list ends with ""
bool     MapDepsCheckName(const char16_t* name);         // logs a bad name

// Map parameters and mission data.
void     MapParamsDefault(MapParams* params, float width, float height);
bool     MapParamsRead(MapParams* params, const char16_t* fileName, uint32_t bytes,
                       const uint8_t* data);             // false: the map does not load
void     MapMissionInit(MapMission* mission);
bool     MapMissionRead(MapMission* mission, uint32_t bytes, const uint8_t* data);
void     MapMissionGetCamera(const MapMission* mission, float eye[3], float target[3]);
const MapMissionStart* MapMissionGetStart(const MapMission* mission, uint32_t type, uint32_t index);
uint32_t MapMissionGetStartCount(const MapMission* mission, uint32_t type);
void     MapGetLoadingCamera(float eye[3], float target[3]); // the current map's mission camera
// clang-format on

// Map preferences: process-wide, kept across maps. Full detail raises the detail of the
// environment, props, zones, terrain and models; only a change of it does anything, so the
// models' nesting counters stay balanced.
constexpr uint32_t MAP_PREF_VISIBILITY_DEBUG = 0;
constexpr uint32_t MAP_PREF_REFLECTIONS = 1;     // below 4
constexpr uint32_t MAP_PREF_TERRAIN_QUALITY = 2; // below 5
constexpr uint32_t MAP_PREF_FULL_DETAIL = 3;
constexpr uint32_t MAP_PREF_NO_LOD = MAP_PREF_FULL_DETAIL;
constexpr uint32_t MAP_PREFS = 4;

// The sound environment's line test: MapQueryLineOfSight with radius 0; second is not used.
// clang-format off
bool     MapLineTest(const MapPoint* from, const MapPoint* to, uint32_t flags, float* hitFraction,
                     float* second);                     // a hit writes the nearest fraction
// The expanded form of a received plain tile texture (a DXT3 256 x 256 image), as the
// terrain converts its own; false (out empty) for anything else. Needs no current map.
bool     MapConvertTileTexture(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* out);
// clang-format on

// Path queries of the current map. Positions are four words: the fourth is carried along.
struct MapPos {
    float x, y;
    uint32_t plane; // 0 the ground, 1 and up walkable prop layers
    uint32_t word;
};

// clang-format off
float    MapQueryTravelDistance(const MapPos& a, const MapPos& b, float limit, bool straight); // at most limit + 1
bool     MapIsOnPathMap(const MapPos& position);         // on the walkable data of its plane
bool     MapIsWalkable(const MapPos& position);          // on its plane and in no obstacle
float    MapFindObstacle(const MapPos& position, const float velocity[2], float radius,
                         const float rect[4], float centre[2], float* obstacleRadius); // seconds, +inf: none
void     MapWalkDirect(const MapPos& start, const float offset[2], uint32_t flags, unsigned maxCount,
                       unsigned* pathCount, MapPos* pathArray); // crossings of a straight walk
void     MapFindPath(const MapPos& start, const MapPos& goal, float maxDistance, unsigned maxCount,
                     unsigned* pathCount, MapPos* pathArray);   // waypoints to the goal
// Altitude queries: z of the highest walkable surface under a disc around the position (up
// is -z). A point off the map is logged and answered one unit inside its edge; without an
// answer z is 0 and the result false.
bool     MapQueryAltitude(const MapPos& pos, float radius, float* z, float normal[3]); // either may be null
float    MapGetAltitude(const MapPos& pos, float radius); // 0 when nothing is found
float    MapGetTerrainAltitude(const float point[2], float radius); // 0 (logged) off the ground
void     MapQueryNormal(const MapPos& pos, float radius, float normal[3]); // (0, 0, -1) on a prop
// Where a ray from start along dir meets the ground within distance (lowered to the hit).
bool     MapIntersectTerrain(const float start[3], const float dir[3], float* distance);
// The nearest prop layer or ground within 25000 units: the hit point and its plane (a prop
// layer's path plane, 0 the ground); false: hit (0, 0, 0) and plane 0.
bool     MapIntersectRay(const float start[3], const float dir[3], float hit[3], uint32_t* plane);
// The nearest prop model within distance (lowered to the hit) and its index (0 without a hit).
bool     MapIntersectProps(const float start[3], const float dir[3], float* distance, uint32_t* propIndex);
// The ground under the horizontal segment as x, y, z points appended; the number of points.
uint32_t MapQueryTerrainLine(const float start[2], const float end[2], TArray<float>* lineVertices);
// Sight kinds: bit 0x10 lets the ground block as well. True when the segment is blocked; the
// first block's fraction of the segment is written (from == to: false, fraction untouched).
constexpr uint32_t MAP_SIGHT_GROUND = 0x10;
bool     MapQueryLineOfSight(const float from[3], const float to[3], uint32_t kinds, float* fraction, float radius);
// The terrain's grid through the map: element 0 is a chunk (3072), 1 a sample (96).
constexpr uint32_t MAP_ELEMENTS = 2;
void     MapGetElementSize(float size[2], uint32_t element); // < MAP_ELEMENTS
void     MapGetSampleRect(uint32_t rect[4]);             // zeros without terrain
// Cursors over the terrain's height and tile grids at the sample rectangle's corner; false
// without terrain or for a rectangle beyond the sample rectangle.
bool     MapGetHeightCursor(TTiledCursor<float>* cursor, const uint32_t rect[4]);
bool     MapGetTileCursor(TTiledCursor<uint8_t>* cursor, const uint32_t rect[4]);
bool     MapGetVertexRect(const float worldRect[4], uint32_t alignment, uint32_t vertexRect[4],
                          uint32_t centre[2], uint32_t size[2]); // false: empty or no terrain
// The ground kind under a position (footprints and footstep sounds): the tile property's
// bits 0x3C on the ground (4 when none), the prop model's kind on a prop plane, else 0.
uint32_t MapGetGroundType(const MapPos& pos);
// The same against a given path object (null: none); mapRect is the map's rectangle.
float    MapPathTravelDistance(Path* path, const MapPos& a, const MapPos& b, float limit, bool straight);
bool     MapPathIsOnMap(Path* path, const MapPos& position);
float    MapPathFindObstacle(Path* path, const float mapRect[4], const MapPos& position, const float velocity[2],
                             float radius, const float rect[4], float centre[2], float* obstacleRadius);
void     MapPathWalkDirect(Path* path, const MapPos& start, const float offset[2], uint32_t flags,
                           unsigned maxCount, unsigned* pathCount, MapPos* pathArray);
void     MapPathFindPath(Path* path, const float mapRect[4], const MapPos& start, const MapPos& goal,
                         float maxDistance, unsigned maxCount, unsigned* pathCount, MapPos* pathArray);
// clang-format on

// Visibility: the blocks of 192 units seen around the camera this frame, directly (vis type
// 0) and in the water's reflection (1), in five levels over a 400 x 400-block window whose
// camera chunk is chunk 12 of 25 on both axes. Level l has 400 >> l rows of
// ((400 >> l) + 31) / 32 words; a bit covers 2^l x 2^l blocks.
constexpr uint32_t MAP_CX = 400;
constexpr uint32_t MAP_CY = 400;
constexpr uint32_t CAMERA_CHUNK_X = 12;
constexpr uint32_t CAMERA_CHUNK_Y = 12;
constexpr uint32_t MAP_VIS_TYPES = 2;
// clang-format off
void     MapVisInit();                                   // start-up; idempotent
void     MapVisSetMargin(float margin);
void     MapVisUpdate(float x, float y, float z, float reflectionZ, bool* changed,
                      bool* reflectionVisible);          // the current map's
void     MapVisSetAllVisible();
const uint32_t* MapVisGetLevel(uint32_t visType, uint32_t level, const uint32_t** term);
void     MapVisToggleVisData();
// clang-format on

// The frame: MapUpdate follows the camera, MapDrawReflection draws the water's reflection,
// MapDraw fills the main draw list, in that order. Layers not built yet add nothing.
constexpr uint32_t MAP_UPDATE_UPDATED = 1;     // updated since creation or MapRenderOnce
constexpr uint32_t MAP_UPDATE_SCENE_ENDED = 2; // the device's scene was ended for this map
constexpr uint32_t MAP_LAYER_OVERLAYS = 1;
constexpr uint32_t MAP_LAYER_REFLECTION = 2; // reflective water is visible
constexpr float MAP_LISTENER_DISTANCE = 360.0f;
// clang-format off
void     MapUpdate(float seconds, const MapPoint& eye, const MapPoint& target, const MapPoint& up,
                   MapPoint* viewDir);                   // viewDir: the unit view direction
void     MapDrawReflection(float seconds, uint32_t count, HandleRec* const* models);
// Fills models (and overlayModels, null: none); clear and clearColor (0xAARRGGBB) together.
void     MapDraw(float seconds, TArray<HandleRec*>* models, TArray<HandleRec*>* overlayModels,
                 uint32_t* clear, uint32_t* clearColor);
// One update and draw for a still picture; renderTarget null renders through post-processing.
void     MapRenderOnce(const MapPoint& eye, const MapPoint& target, const MapPoint& up,
                       HandleRec* renderTarget);
// clang-format on

// clang-format off
uint32_t MapGetPref(uint32_t pref);                      // prefs 0..2; the terrain keeps 2
void     MapSetPref(uint32_t pref, uint32_t value);      // prefs above 3 are ignored
void     MapApplyTerrainPrefs();                         // no effect without a map
// clang-format on

// Cinematics: while one plays the terrain works with the cinematic budget, nothing fades for
// blocking the view, the zone sound is off and the listener stands at the camera.
// clang-format off
void     MapBeginCinematic();                            // needs a current map
void     MapEndCinematic();                              // nothing without a current map
// clang-format on

// Operations on one layer of the current map; unless a line says otherwise there must be one.
// Props are named by their key, the id the server gives them; an unknown key does nothing.
using PropTexCallback = void (*)(HandleRec* texture, uint32_t user, uint32_t isSlot2);
struct EnvLight;
constexpr uint32_t MAP_ENV_LIGHT_CURRENT = 0;
constexpr uint32_t MAP_ENV_LIGHT_GLOBAL = 1;
constexpr uint32_t MAP_LOCATION_LISTS = 2;
// clang-format off
HandleRec* MapGetCubeMapById(uint32_t kind);             // a new handle; only kind 1; 0 without a map
void     MapEnableTerrainTasks(bool on);
void     MapSetTerrainBudget(uint32_t level);            // < 3
void     MapToggleTerrainOutline();
HandleRec* MapGetTerrainLightTexture(uint32_t x, uint32_t y); // a new handle or null
const uint16_t* MapGetTerrainTileColors(uint32_t* count); // RGB 5-6-5 per tile
const uint32_t* MapGetTerrainTileProps(uint32_t* count);
void     MapEnvFade(uint32_t fromTag, uint32_t toTag, float seconds); // nothing without an environment
// Fireworks over the map: four particle textures, the night sky and the sound; a start while
// a show runs is ignored.
void     MapEnvStartFireworks(const char16_t* const textures[4], const char16_t* skyTexture,
                              const char16_t* sound, uint32_t colorSet);
void     MapEnvStopFireworks();                          // the day sky comes back
void     MapEnvGetLight(uint32_t kind, EnvLight* light); // MAP_ENV_LIGHT_...
void     MapEnvSetLightZone(uint32_t zone);
uint32_t MapEnvGetWaterType();
float    MapGetWaterLevel();                             // 0 without a map or water
bool     MapHasWater();                                  // the current map has a water surface
void     MapPropSetBlitTexture(uint32_t key, uint32_t slot);
void     MapPropPlaySequence(uint32_t key, uint32_t sequenceId, uint32_t playFlags);
void     MapPropSetTexAdjust(uint32_t key, const float values[5]);
void     MapPropSetTexCallback(uint32_t key, PropTexCallback callback, uint32_t user); // null: none
void     MapPropsCycleVisMode();
const char16_t* MapGetPropModelName(uint32_t propIndex); // null until its model exists
// Opens (clears the block bit of) or closes the path plane of a prop's walkable layer.
void     MapSetPropLayerOpen(uint32_t key, uint32_t layer, bool open);
void     MapSightSetState(uint32_t key, uint32_t state); // 1 open, 2 closed
bool     MapIsPathInSync();                              // false: the server's path data differs
void     MapTogglePathDebugModels(const char16_t* textureName);
void     MapTogglePathView();                            // the walkable tiles over the ground
const MapMissionStart* MapGetMissionStart(uint32_t type, uint32_t index); // null past the end
uint32_t MapGetMissionStartCount(uint32_t type);
void     MapShowOcclusionPlanes();                       // only logs
uint32_t MapGetLocationCount(uint32_t kind);             // 0 without a map or past the lists
bool     MapGetLocationPoint(uint32_t kind, uint32_t index, float point[2]); // false: none
void     MapCollectSwitch(bool on);                      // kept for the agent view's collection
bool     MapGetCollectSwitch();
// The path view's fill: s x t walkability bytes into a w x h RGB 5-6-5 image (both powers of
// two, at least as large), red 0..15 by the walkable share.
void     MapPathViewFill(const uint8_t* source, const uint32_t sourceDims[2], uint16_t* texels,
                         const uint32_t destDims[2]);
// clang-format on

// Other names callers use for the operations above.
using MapPropTintProc = void (*)(HandleRec* texture, uint32_t teamToken, bool useCape);
// clang-format off
inline void MapCinematicBegin() { MapBeginCinematic(); }
inline void MapCinematicEnd() { MapEndCinematic(); }
inline void MapGetCameraEyeTarget(float eye[3], float target[3]) { MapGetLoadingCamera(eye, target); }
inline void MapEnvOverride(const char16_t* const paths[6], uint32_t mode) { MapEnvStartFireworks(paths, paths[4], paths[5], mode); }
inline void MapEnvOverrideEnd() { MapEnvStopFireworks(); }
inline HandleRec* MapGetEnvironmentTexture(uint32_t kind) { return MapGetCubeMapById(kind); }
inline bool MapIsPathDataValid() { return MapIsPathInSync(); }
inline void MapSetTerrainSetting(uint32_t level) { MapSetTerrainBudget(level); }
inline void MapGetLightRecord(uint32_t kind, EnvLight* light) { MapEnvGetLight(kind, light); }
inline void MapGetLightSettings(uint32_t kind, EnvLight* light) { MapEnvGetLight(kind, light); }
inline uint32_t MapGetWaterKind() { return MapEnvGetWaterType(); }
inline void MapRefreshPrefs() { MapApplyTerrainPrefs(); }
inline const MapMissionStart* MapGetMissionPoint(uint32_t type, uint32_t index) { return MapGetMissionStart(type, index); }
inline void MapPropPlayAnim(uint32_t key, uint32_t sequenceHash, uint32_t mode) { MapPropPlaySequence(key, sequenceHash, mode); }
inline void MapPropResetColor(uint32_t key, uint32_t layer) { MapPropSetBlitTexture(key, layer); }
inline void MapPropSetTint(uint32_t key, const float tint[5]) { MapPropSetTexAdjust(key, tint); }
inline void MapPropSetObstacle(uint32_t key, uint32_t layer, bool blocked) { MapSetPropLayerOpen(key, layer, !blocked); }
inline void MapPropSetSight(uint32_t key, uint32_t state) { MapSightSetState(key, state); }
// The team-tint callback: set (on) or removed; the callback gets user value 0 as team token.
void     MapPropSetTintCallback(uint32_t key, bool on, MapPropTintProc proc);
// clang-format on

// What the agent view's effects read: the water surface's z (0 without water), the current
// light (false without an environment: the record is untouched) and the terrain's points
// along a horizontal segment (x, y, z each; false when it misses the terrain).
struct MapLightRecord {
    uint8_t color0[3]; // ambient, blue, green, red
    float offset;
    uint8_t color1[3]; // diffuse, blue, green, red
    float intensity;
    float sunAngle; // the sun's elevation, radians
};
// clang-format off
bool     MapGetLightRecord(MapLightRecord* record);
// clang-format on

// Overlays: textured shapes laid on the ground or a prop's walkable surface (selection rings,
// markers, blob shadows), behind handles of kind "HMapOverlay" that the caller closes before
// the map goes. The main draw lays each visible one on the surface under it, half a unit up.
using HMapOverlay = HandleRec*;
constexpr uint32_t MAP_OVERLAY_PARAMS =
    7; // pulse depth, phase, rate; size depth, phase, rate; spin
struct MapOverlayParam {
    uint32_t layerIndex;
    uint32_t param; // < MAP_OVERLAY_PARAMS
    float value;
};
// clang-format off
HMapOverlay MapOverlayCreateRect(const float rect[4], uint32_t layerCount, const HandleRec* const* textures,
                                 const uint32_t* layerFlags);   // layerFlags null: all 0
HMapOverlay MapOverlayCreateRadius(float radius, uint32_t layerCount, const HandleRec* const* textures,
                                   const uint32_t* layerFlags); // radius at least 1
void     MapOverlaySetPosition(HMapOverlay overlay, const MapPos& position, const float direction[2]);
void     MapOverlaySetRect(HMapOverlay overlay, const float rect[4]);
void     MapOverlaySetRadius(HMapOverlay overlay, float radius);
void     MapOverlaySetScale(HMapOverlay overlay, float scale);   // scale <= 1
void     MapOverlaySetColor(HMapOverlay overlay, const uint8_t rgba[4]);
void     MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
void     MapOverlayHide(HMapOverlay overlay);
void     MapOverlayShow(HMapOverlay overlay);
void     MapOverlaySetParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam* params);
void     MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HandleRec* texture);
HandleRec* MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layerIndex); // a new handle or null
// clang-format on
