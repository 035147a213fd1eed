// Inside the zones layer: the definitions and model records, the zone set with its outlines,
// coverage bitmaps and BSP trees, the zone map's levels and props, and the ground cover.
// The rule: everything that comes from a Zones body is checked by the chunk reader before it
// reaches these records, whose operations assert what the program itself must keep.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h" // the capability bits
#include "engine/map/zones/zonesapi.h"
#include "engine/model/mdlapi.h"
#include "engine/services/partition.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct HandleRec;
struct TerrainObject;
struct Environment;
struct ZoneMap;

constexpr uint32_t SLOTS_PER_CHUNK = 5;
constexpr uint32_t ZONE_MAX_VERTICES = 100;
constexpr uint32_t ZONE_MAX_DEF_ID = 65535; // ids beyond would size the table from the body
constexpr float ZONE_MAX_SCALE = 0.5f;
constexpr uint32_t ZONE_PATTERN_COUNT = 5;
constexpr uint32_t ZONE_PARTITION_TILES = 16; // a partition cell is one level-4 cell
constexpr float ZONE_LEVEL0_CELL = 96.0f;
constexpr float ZONE_COVER_CELL = 192.0f;
constexpr uint32_t ZONE_MAX_MODELS_PER_LAYER = 256; // a prop keeps its model index in a byte

// Model placement flags of a definition layer, one word per model.
constexpr uint32_t ZONE_MODEL_NO_HEIGHT_TEST = 0x001;
constexpr uint32_t ZONE_MODEL_NO_EXPORT = 0x002;
constexpr uint32_t ZONE_MODEL_ALIGN_NORMAL = 0x004;
constexpr uint32_t ZONE_MODEL_STEEP_ONLY = 0x008;
constexpr uint32_t ZONE_MODEL_GENTLE_ONLY = 0x010;
constexpr uint32_t ZONE_MODEL_ALIGN_TILTED = 0x020;
constexpr uint32_t ZONE_MODEL_ON_SURFACE = 0x040;
constexpr uint32_t ZONE_MODEL_BELOW_SURFACE = 0x080;
constexpr uint32_t ZONE_MODEL_DEEP = 0x100;
constexpr uint32_t ZONE_MODEL_ALLOW_TILE_02 = 0x200;
constexpr uint32_t ZONE_MODEL_ONLY_TILE_40 = 0x400;
constexpr uint32_t ZONE_MODEL_SHRINK_ONLY = 0x800;

// Tile property bits the ground test reads.
constexpr uint32_t ZONE_TILE_PROP_EXCLUDED = 0x02;
constexpr uint32_t ZONE_TILE_PROP_REQUIRED = 0x40;

// Results of the ground test.
constexpr uint32_t ZONE_GROUND_OK = 0;
constexpr uint32_t ZONE_GROUND_LIT = 1;
constexpr uint32_t ZONE_GROUND_REJECT = 2;

// Coverage codes.
constexpr uint32_t ZONE_COVER_OUTSIDE = 0;
constexpr uint32_t ZONE_COVER_PARTLY = 1;
constexpr uint32_t ZONE_COVER_INSIDE = 3;

// Level table: cell size 96 << level, reach DIST / DIV + ADD cells.
struct ZoneLevelInfo {
    uint32_t dist, div, add;
};
inline constexpr ZoneLevelInfo ZONE_LEVELS[ZONE_LEVEL_COUNT] = {
    {1920, 96, 4}, {4416, 192, 1}, {7296, 384, 1}, {12288, 768, 1}, {15360, 1536, 1}};

// Definitions and model records.

struct ZoneModel {
    std::u16string name;
    float radius = 0;
    float size = 0;
    float fadeDist = 3000;
    uint32_t noFade = 0;
};

struct ZoneCoverModel {
    std::u16string name;
    uint32_t index = 0;
    uint32_t width = 0, height = 0;
    bool whiteTile = false; // stored larger than the atlas places: a white tile
};

union ZoneModelRecord {
    ZoneModel* model;      // levels 1-4
    ZoneCoverModel* cover; // level 0
};

struct ZoneDefLayer {
    uint32_t level = 0;
    uint32_t fadeClass = 0;
    float fadeStart = 0;
    float spacing = 0;
    float radius = 0;
    float density = 0;
    float scale = 0;
    uint32_t pattern = 0;
    uint32_t modelCount = 0;
    const float* cumWeights = nullptr;
    const uint32_t* modelFlags = nullptr;
    const char16_t* const* modelNames = nullptr;
    ZoneModelRecord* modelRecords = nullptr;
    float* modelFadeDist = nullptr;
};

struct ZoneDef {
    std::u16string nameCopy;
    bool named = false;
    uint32_t id = 0;
    uint32_t refCount = 0;
    std::vector<ZoneDefLayer> layers;
    std::vector<float> cumWeights;
    std::vector<uint32_t> modelFlags;
    std::u16string nameText; // the model names back to back, each terminated
    std::vector<const char16_t*> modelNames;
    std::vector<ZoneModelRecord> modelRecords;
    std::vector<float> modelFadeDist;
};

// The arrays a definition is made from, as the Zones body lists them.
struct ZoneDefSource {
    uint32_t layerCount = 0;
    const uint32_t* fadeClass = nullptr;
    const float* spacing = nullptr;
    const float* radius = nullptr;
    const float* density = nullptr;
    const float* scale = nullptr;
    const uint8_t* pattern = nullptr;
    const uint32_t* modelCount = nullptr;
    const float* cumWeights = nullptr;
    const uint32_t* modelFlags = nullptr;
    const char16_t* names = nullptr; // back-to-back terminated strings, one per model
};

struct ZoneDefTable {
    std::vector<ZoneDef*> m_defArray{nullptr}; // entry 0 never holds a definition
    std::unordered_multimap<uint32_t, ZoneDef*> nameHash;
    std::vector<uint32_t> freeIds;
    uint32_t detail = 1; // the zone map's, for the fade starts
};

struct ZoneModelTable {
    std::vector<ModelCollisionRecord> info;
    std::unordered_multimap<uint32_t, std::unique_ptr<ZoneCoverModel>> coverHash;
    std::unordered_multimap<uint32_t, std::unique_ptr<ZoneModel>> modelHash;
    uint32_t coverCount = 0;
};

// clang-format off
uint32_t ZoneLevelReach(uint32_t level, uint32_t detail);   // R(L) in cells
float    ZoneLevelRadius(uint32_t level, uint32_t detail);  // D(L) in world units
uint32_t ZoneLevelFromSpacing(float spacing);
float    ZoneFadeStart(uint32_t level, uint32_t fadeClass, uint32_t detail);
ZoneDef* ZoneDefCreate(ZoneDefTable* table, uint32_t id, const char16_t* name, const ZoneDefSource& source);
void     ZoneDefAddRef(ZoneDefTable* table, ZoneDef* def);
void     ZoneDefRelease(ZoneDefTable* table, ZoneDef* def);
void     ZoneDefPurge(ZoneDefTable* table);
void     ZoneDefTableDestroy(ZoneDefTable* table);
void     ZoneDefGather(const ZoneDefTable* table, bool onlyUsed, std::vector<const char16_t*>* names); // level-0 model names, each once
ZoneModel* ZoneModelGet(ZoneModelTable* table, const char16_t* name);
void     ZoneModelApplyInfo(ZoneModel* model, uint32_t classFlags, const std::vector<ModelCollisionRecord>& info);
void     ZoneCoverRegister(ZoneModelTable* table, uint32_t count, const char16_t* const* names, const uint32_t (*sizes)[2]);
ZoneCoverModel* ZoneCoverFind(const ZoneModelTable* table, const char16_t* name);
void     ZoneCoverSizes(const ZoneModelTable* table, uint32_t count, const char16_t* const* names, uint32_t (*sizes)[2]);
void     ZoneModelTableDestroy(ZoneModelTable* table);
// clang-format on

// Zones, outlines and coverage.

namespace IZones {

struct Zone {
    PartitionMember member; // first: the partition's gather stamp lives in its first word
    uint32_t coverageOffset = 0;
    int32_t coverageRect[4] = {};
    int32_t bspRoot = -1;
    ZoneDef* def = nullptr;
    uint32_t seed = 0;
    float surfaceHeight = 0;
    uint32_t vertexCount = 0;
    uint32_t firstVertex = 0;
};

} // namespace IZones

struct ZoneBspNode {
    float x, y, dx, dy;
    int32_t front, back;
};

struct ZoneSegment {
    CVec2 start, dir;
};

struct ZoneLayerEntry {
    IZones::Zone* zone;
    const ZoneDefLayer* layer;
    uint32_t code;
};

struct ZoneSet {
    std::vector<uint8_t> coverage;
    std::vector<ZoneBspNode> nodes;
    Environment* environment = nullptr;
    bool runnable = false;
    Partition partition;
    float rect[4] = {};
    TArray<ZonePlacement>* exportOutput = nullptr;
    bool skipZeroRadius = false;
    std::set<std::array<int32_t, 3>> exported; // (level, x, y) recorded by this export
    std::vector<int32_t> nodeStack;
    std::vector<ZoneLayerEntry> m_reusableLayerArray;
    std::vector<std::pair<int32_t, ZoneSegment>> workSegments;
    TArray<void*> m_reusableZoneArray;
    TerrainObject* terrain = nullptr;
    std::vector<CVec2> vertices;
    std::vector<std::unique_ptr<IZones::Zone>> zones;
    ZoneDefTable* defs = nullptr;
};

// clang-format off
void ZoneSetCreate(ZoneSet* set, const float rect[4], bool runnable, ZoneDefTable* defs);
void ZoneSetDestroy(ZoneSet* set);
// defId 0: none; coverageOffset -1: computed here. Null when the zone is left out (logged).
IZones::Zone* ZoneCreate(ZoneSet* set, uint32_t defId, uint32_t vertexCount, const CVec2* vertices, uint32_t seed, float surfaceHeight, uint32_t coverageOffset, const int32_t coverageRect[4]);
void ZoneAddToPartition(ZoneSet* set, IZones::Zone* zone);
void ZoneSetShrink(ZoneSet* set);
void ZoneSetSetCoverage(ZoneSet* set, uint32_t bytes, const uint8_t* data);
uint32_t ZoneCoverTest(const ZoneSet* set, const IZones::Zone* zone, uint32_t level, int32_t x, int32_t y);
bool ZonePointInside(const ZoneSet* set, const IZones::Zone* zone, CVec2 point);
bool ZoneDiscInside(ZoneSet* set, const IZones::Zone* zone, CVec2 point, float radius);
// Some part of the segment inside; noOutside: no part of it outside.
bool ZoneSegmentTest(ZoneSet* set, const IZones::Zone* zone, const ZoneSegment& segment, bool* noOutside);
// The coverage code of cell n of a bitmap (four cells a byte, the first in the high bits).
inline uint32_t ZoneCoverCode(const uint8_t* bitmap, uint32_t n) { return (bitmap[n / 4] >> ((3 - n % 4) * 2)) & 3; }
// clang-format on

// The zone map.

struct ZoneProp {
    HandleRec* model = nullptr; // levels 1-4
    uint32_t coverIndex = 0;    // level 0: the ground-cover model index
    uint8_t mipLevel = 0;
    uint8_t modelIndex = 0;
    float position[3] = {};
    float forward[3] = {};
    float up[3] = {};
    float fadeHold = 1.5f;
    float opacity = 1.0f;
    const ZoneDefLayer* layer = nullptr;
    uint32_t drawStamp = ~0u;
    int32_t nextFree = -1; // of a free group's first prop
};

struct ZoneLevel {
    int32_t active[4] = {};
    int32_t bounds[4] = {};
    std::vector<uint32_t> cells;
    uint32_t width = 0, height = 0;
    int32_t origin[2] = {};
    int32_t offset[2] = {};
};

struct ZoneClusterModel {
    HandleRec* geoset = nullptr;
    float row0[3] = {};
    float row1[3] = {};
    uint32_t clusterFlags = 0;
};

struct ZoneCluster {
    float centre[2] = {};
    float height = 0;
    float lightOffset[2] = {};
    HandleRec* model = nullptr;
    uint8_t alpha = 255;
    uint8_t flags = 0;
};
constexpr uint8_t CLUSTER_FLAG_WAVES = 0x01;
constexpr uint8_t CLUSTER_FLAG_MULTITEXTURED = 0x02;

// Capability bits (metric 19) the ground-cover material is chosen by.
constexpr uint32_t ZONE_COVER_CAPS_PROGRAMS = GR_CAPS_PROGRAM_MATERIALS;
constexpr uint32_t ZONE_COVER_CAPS_PIXEL = GR_CAPS_PIXEL_11;
constexpr uint32_t ZONE_COVER_CAPS_VERTEX = GR_CAPS_VERTEX_PROGRAMS;
// The map flag that selects the brighter variant of the precompiled materials.
constexpr uint32_t ZONE_MAP_FLAG_BRIGHT_COVER = 0x20;
// shaderState bits.
constexpr uint32_t ZONE_SHADER_UNTRIED = 0x1;
constexpr uint32_t ZONE_SHADER_WORKS = 0x2;

struct ZoneMap {
    float rect[4] = {};
    uint32_t mapFlags = 0;
    ZoneLevel levels[ZONE_LEVEL_COUNT];
    float cameraPos[3] = {};
    float targetPos[3] = {};
    float cameraDir[3] = {};
    float cameraDist = 0;
    std::vector<ZoneProp> pools[SLOTS_PER_CHUNK];
    int32_t freeGroups[SLOTS_PER_CHUNK] = {-1, -1, -1, -1, -1};
    uint32_t m_propsInvalid = 1;
    uint32_t fadeDisabled = 0;
    uint32_t detail = 1;
    float windPhase = 0;
    uint32_t shaderState = 1;
    std::vector<ZoneClusterModel> clusterModels;
    std::vector<ZoneCluster> clusters;
    int32_t windConstant = -1;
    HandleRec* atlas = nullptr;
    std::vector<ZoneProp*> drawProps[2];
    std::vector<ZoneCluster*> drawClusters[2];
};

struct Zones {
    ZoneDefTable defs;
    ZoneModelTable modelTable;
    ZoneMap map;
    ZoneSet set;
};

// clang-format off
Zones*    ZonesNew(const float rect[4], uint32_t mapFlags, bool runnable); // runnable: levels, partition
void      ZonesFinishImport(Zones* zones);
bool      ZonesRectIsValid(const float rect[4]); // a map rectangle a zone map can hold
bool      ZonesIsExpanding(); // made off the interactive context: no atlas, no models
void      ZoneMapInit(ZoneMap* map, const float rect[4], uint32_t mapFlags, bool runnable);
void      ZoneMapDestroy(Zones* zones);
uint32_t* ZoneMapCell(ZoneMap* map, uint32_t level, int32_t x, int32_t y); // inside active
void      ZoneMapStore(ZoneMap* map, uint32_t level, int32_t x, int32_t y, const ZoneProp* props, uint32_t count, uint32_t mask);
ZoneProp* ZoneMapRead(ZoneMap* map, uint32_t word, uint32_t* count, uint32_t* mask); // null when empty
void      ZoneMapClear(Zones* zones, uint32_t level, const int32_t rect[4]);
void      ZoneMapPopulate(Zones* zones, uint32_t level, const int32_t rect[4]);
void      ZoneMapMoveLevel(Zones* zones, uint32_t level, int32_t cx, int32_t cy);
void      ZonesPopulateCell(Zones* zones, uint32_t level, int32_t x, int32_t y);
void      ZonesSetExport(ZoneSet* set, TArray<ZonePlacement>* output, bool skipZeroRadius);
float     ZoneNoise(float f, int32_t a, int32_t b);
uint32_t  ZoneGroundTest(Zones* zones, CVec2 p, float spacing, float surface, uint32_t flags, float normal[3]);
bool      ZoneCoarserConflict(Zones* zones, CVec2 p, float spacing, uint32_t level, int32_t x, int32_t y);
void      ZoneOrient(Zones* zones, CVec2 p, float angle, uint32_t flags, const float normal[3], float forward[3], float up[3]);
float     ZonePropOpacityAt(const ZoneMap* map, const ZoneProp& prop, float distSq);
// One draw's occlusion fade inside the fade start: hold, fade to 0.2, hold, return.
void      ZonePropStepOcclusion(ZoneProp* prop, bool occluded, float seconds);
// Ground cover.
void      ZoneCoverBuild(Zones* zones);
void      ZoneClusterBuild(Zones* zones, int32_t x0, int32_t y0, ZoneCluster* cluster);
// The material of a cluster over the atlas and the light map beneath it (null: none); sets the
// cluster's multitexture and wave flags to what the material does. A new handle.
HandleRec* ZoneCoverMaterial(ZoneMap* map, HandleRec* light, bool waves, ZoneCluster* cluster);
void      ZoneClusterRelease(ZoneCluster* cluster);
uint8_t   ZoneClusterAlpha(const ZoneMap* map, const ZoneCluster* cluster); // by the camera's distance
void      ZoneClusterFade(const ZoneMap* map, ZoneCluster* cluster);
void      ZoneClusterSetLightTransform(ZoneCluster* cluster);
void      ZonesAdvanceWind(ZoneMap* map, float seconds, float rate);
void      ZoneCoverRelease(ZoneMap* map);
// Atlas packing: per texture its tile size in, its tile position out; false: over budget.
bool      ZoneAtlasPack(uint32_t count, const uint32_t (*sizes)[2], uint32_t (*positions)[2], uint32_t atlas[2]);
bool      ZoneSizeClass(uint32_t sizeClass, uint32_t size[2]); // a stored class's tile; false: over 12, shown 8 x 8
// clang-format on
