// Zones layer. Not built yet: a map gets an empty Zones record, and a body of this layer
// is refused ("not built", logged once), so no map is built from half of its chunks.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct TerrainObject;
struct Environment;
struct Zones;

// clang-format off
Zones* ZonesCreate(const float rect[4], uint32_t flags); // an empty record
void ZonesDestroy(Zones* zones); // frees the record; null ignored
Zones* ZonesImport(const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data, const char16_t* deps); // null: not built yet (logged once)
bool ZonesBloat(const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data, TArray<uint8_t>* dest); // false: not built yet (logged once)
void ZonesSetTerrain(Zones* zones, TerrainObject* terrain); // kept for the layer
void ZonesSetEnvironment(Zones* zones, Environment* env); // kept for the layer
// clang-format on

// Until the layer is built there are no zone models to move or draw.
struct HandleRec;
// clang-format off
void ZonesUpdate(Zones* zones, const float eye[3], const float target[3]);
void ZonesDraw(Zones* zones, uint32_t pass, float seconds, float windSway, uint32_t frame,
               TArray<HandleRec*>* models);
// clang-format on

// A zone object the sight expansion can block lines with: model file, position, up and scale.
struct ZonePlacementRecord {
    const char16_t* name;
    float position[3];
    float up[3];
    float scale;
};
// Appends the placements of every zone level from minLevel up; none until the layer is built.
void ZonesGetPlacements(const Zones* zones, uint32_t minLevel,
                        TArray<ZonePlacementRecord>* records);

// Detail and fading, kept until the layer is built.
// clang-format off
void     ZonesSetDetail(uint32_t detail);                // process-wide; 0 means 1
uint32_t ZonesGetDetail();
void     ZonesEnableFade(Zones* zones, bool on);
// clang-format on
