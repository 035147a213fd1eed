// World map. Not built yet: only what the sound environment, the downloader and the
// interface ask of it, answering as when no map is loaded; received map files are stored as
// they came, and the map preferences are only kept.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct MapPoint {
    float x, y, z;
};

constexpr uint32_t MAP_TEST_TERRAIN = 0x10;

// Map preferences.
constexpr uint32_t MAP_PREF_VISIBILITY_DEBUG = 0;
constexpr uint32_t MAP_PREF_REFLECTIONS = 1;     // below 4
constexpr uint32_t MAP_PREF_TERRAIN_QUALITY = 2; // below 5
constexpr uint32_t MAP_PREF_NO_LOD = 3;
constexpr uint32_t MAP_PREFS = 4;

// clang-format off
bool MapIsCreated();                                     // the calling thread's context holds a map
bool MapLineTest(const MapPoint* from, const MapPoint* to, uint32_t flags, float* hitFraction,
                 float* second);                         // a hit writes the nearest fraction
// Expands a received map file into the archive's map streams; nonzero on success.
uint32_t MapBloatBytes(uint32_t fileId, uint32_t bytes, const uint8_t* data, uint32_t reserved1,
                       uint32_t reserved2, uint32_t reserved3);
// The engine's terrain texture made from a received "OTTX" image; empty: keep the file as is.
void MapBloatTerrainTexture(uint32_t bytes, const uint8_t* data, TArray<uint8_t>* newBytes);
struct HandleRec;
using HMap = HandleRec*;
HMap     MapCreate(const char16_t* mapName);             // null: no map layer
// The current map; without one each does nothing and the rectangle is empty.
void     MapSetId(uint32_t id);                          // the game's id of the current map
uint32_t MapGetId();                                     // 0 until set
void     MapGetRect(float rect[4]);                      // x0, y0, x1, y1
void     MapUpdate(float seconds, const MapPoint& eye, const MapPoint& target, const MapPoint& up,
                   MapPoint* viewDir);                   // viewDir: the unit view direction
void     MapDrawReflection(float seconds, uint32_t count, HandleRec* const* models);
void     MapDraw(float seconds, TArray<HandleRec*>* models); // fills the main draw list
void     MapRelease();                                   // destroys the current map
uint32_t MapGetPref(uint32_t pref);
void     MapSetPref(uint32_t pref, uint32_t value);
void     MapApplyTerrainPrefs();                         // no effect without a map
// clang-format on
