// Zones layer: areas of the ground scattered with small models at five levels of cells around
// the camera, the same models at the same places every time (each cell is seeded by its own
// coordinates). The finest level is ground cover, batched per 4 x 4 block of cells. A Zones
// body is outside data: one that does not read gives a null layer, logged.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct TerrainObject;
struct Environment;
struct Zones;
struct HandleRec;

constexpr uint32_t ZONE_LEVEL_COUNT = 5;
constexpr uint32_t ZONES_MAGIC = 0x59220320;
constexpr uint32_t ZONES_VERSION = 10;
constexpr uint32_t ZONES_TAG_DEFS = 1;
constexpr uint32_t ZONES_TAG_COVER_MODELS = 2;
constexpr uint32_t ZONES_TAG_ZONES = 3;
constexpr uint32_t ZONES_TAG_COVERAGE = 4;
constexpr uint32_t ZONES_TAG_END = 255;

// One placement of a zone model (levels 1-4), for the path and sight data.
struct ZonePlacement {
    const char16_t* name; // owned by the zone definition
    float position[3];
    float forward[3];
    float up[3];
    float radius; // the model's obstacle radius times scale
    float scale;
};
using ZonePlacementRecord = ZonePlacement;

// clang-format off
Zones* ZonesCreate(const float rect[4], uint32_t flags);  // an empty layer, ready to run
void   ZonesDestroy(Zones* zones);                        // null is a broken invariant
// The layer of an expanded Zones body; deps holds one model file name per definition model.
Zones* ZonesImport(const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data, const char16_t* deps);
// Expands a stored Zones body onto dest (computing the coverage bitmaps); false: it does not.
bool   ZonesBloat(const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data, TArray<uint8_t>* dest);
void   ZonesSetTerrain(Zones* zones, TerrainObject* terrain);  // altitudes, slopes, tiles
void   ZonesSetEnvironment(Zones* zones, Environment* env);    // kept for the map
void   ZonesSetDetail(uint32_t detail);                        // 0 stands for 1; new maps only
uint32_t ZonesGetDetail();                                  // the process-wide factor
// While set on this thread, layers are made as off the interactive context (the map's
// expansion): no ground-cover atlas or models, only what the path and sight data need.
void   ZonesSetExpanding(bool expanding);
void   ZonesEnableFade(Zones* zones, bool on);                 // occlusion fading
// Moves the windows with the camera and rebuilds the draw lists when camera or target moved.
void   ZonesUpdate(Zones* zones, const float eye[3], const float target[3]);
// Draws pass 0 (main) or 1 (reflection); an update must come between any change and a draw.
void   ZonesDraw(Zones* zones, uint32_t pass, float seconds, float windRate, uint32_t stamp, TArray<HandleRec*>* models);
// Appends every placement of the whole map on levels minLevel..4; the windows stay as they were.
void   ZonesGetPlacements(Zones* zones, uint32_t minLevel, bool skipZeroRadius, TArray<ZonePlacement>* out);
// clang-format on
