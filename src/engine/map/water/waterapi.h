// The map's water: one flat disc at the water height, animated by small waves, textured and
// blended by the environment's water settings and what the device can do. It picks one of
// five techniques, from a plain pattern texture up to reflection with bump perturbation,
// Fresnel term and sun highlight; the reflecting ones draw the mirrored scene into a render
// target in a pass of their own. Resources are built by the first update, so the update must
// have run before models are collected. A technique the device refuses stays off for the map.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct HandleRec;
struct MapWater;

constexpr uint32_t WATER_CHUNK_VERSION = 1;
constexpr uint32_t WATER_NOISE_FRAMES = 32;
constexpr uint32_t WATER_PARAMS = 9;

// The record the environment hands over every frame.
struct MapWaterSettings {
    float level = 0;  // altitude of the surface
    float radius = 0; // of the disc
    // wave amplitude, detail scale, bump strength, bump scroll speed, pattern scale, pattern
    // scroll speed, Fresnel, specular strength, highlight size
    float params[WATER_PARAMS] = {};
    float flow[2] = {1, 0};
    uint8_t color1[4] = {}; // absorption, B G R A
    uint8_t color2[4] = {}; // pattern, B G R A
};

// clang-format off
MapWater* MapWaterCreate();
// Never fails: a bad body keeps the low reflection quality; the first 32 names are the noise frames.
MapWater* MapWaterRead(uint32_t bytes, const uint8_t* data, const char16_t* deps);
void      MapWaterDestroy(MapWater* water);       // null ignored
float     MapWaterGetLevel(const MapWater* water);  // the surface's z; 0 without water
// A new name drops the built resources; the next update rebuilds them ("" : the layer's own).
void      MapWaterSetPatternTexture(MapWater* water, const char16_t* name);
void      MapWaterSetPerturbationTexture(MapWater* water, const char16_t* name);
void      MapWaterSetReflectQuality(MapWater* water, uint32_t quality); // 0 low, 1 high
void      MapWaterUpdate(MapWater* water, float seconds, const float camera[3], const float light[3],
                         const uint8_t sunColor[3], const MapWaterSettings& settings, bool* reflect);
void      MapWaterAddModels(MapWater* water, TArray<HandleRec*>* models); // when visible
// Draws the models mirrored into the reflection target, clipped at the surface.
void      MapWaterRenderReflection(MapWater* water, TArray<HandleRec*>* models);
// clang-format on
