// Environment layer: the map's global and placed environments and the current one blended at
// the camera. A map without an Environment chunk has the built-in global environment; a body
// that breaks its format is refused (logged), so no map is built from half of its chunks.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct MapWater;
struct Environment;

// The terrain's height samples as the cloud alpha reads them (the border included).
struct EnvHeights {
    uint32_t width = 0, height = 0;
    const void* terrain = nullptr;
    float (*at)(const void* terrain, uint32_t x, uint32_t y) = nullptr; // z, growing downward
};

// clang-format off
Environment* EnvCreate(const float rect[4]); // an empty record
void EnvDestroy(Environment* env); // frees the record; null ignored
Environment* EnvImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps, const EnvHeights* heights, MapWater* water); // null: a broken body or name (logged)
// clang-format on

// The per-frame operations: the update blends the environments at the camera into the
// current one, which the accessors read. The draw list gets the cloud discs, the sky domes and
// sun, and the fireworks.
struct HandleRec;
struct EnvLight {
    uint8_t ambientColor[3]; // blue, green, red
    float ambient;
    uint8_t diffuseColor[3];
    float diffuse;
    float lightAngle;
};
constexpr float ENV_DEFAULT_VISIBLE_DISTANCE = 15000.0f;
// clang-format off
void     EnvUpdate(Environment* env, MapWater* water, float seconds, const float camera[3],
                   const float direction[3]);
void     EnvAddModels(Environment* env, const float camera[3], TArray<HandleRec*>* models);
void     EnvGetCurrentLight(const Environment* env, EnvLight* light);
void     EnvGetGlobalLight(const Environment* env, EnvLight* light); // the map-wide environment's
uint32_t EnvGetWaterType(const Environment* env);       // the current environment's
void     EnvGetLightDirection(const Environment* env, float direction[3]); // (cos a, 0, sin a)
void     EnvSelectLightZone(Environment* env, uint32_t zone);
void     EnvGetHazeColor(const Environment* env, uint8_t color[3]);     // blue, green, red
float    EnvGetVisibleDistance(const Environment* env);
float    EnvGetWaterLevel(const Environment* env);
uint32_t EnvGetWaterFlags(const Environment* env);
uint32_t EnvGetWaterReflect(const Environment* env);
float    EnvGetWindSway(const Environment* env);
void     EnvSetDetailFactor(float factor);               // at least 0.1; applied at the next update
// The look of the "to" tag's environment over the "from" tag's (the global one when that tag
// is missing); a missing "to" tag is logged and changes nothing.
void     EnvFade(Environment* env, uint32_t fromTag, uint32_t toTag, float seconds);
// A fireworks show over the map, with the global environment at night until it stops; a start
// while one runs is ignored. The four particle textures are its rows' (null or empty: none).
void     EnvFireworksStart(Environment* env, const char16_t* const textures[4],
                           const char16_t* skyTexture, const char16_t* sound, uint32_t colorSet);
void     EnvFireworksStop(Environment* env);
bool     EnvFireworksRunning(const Environment* env);
// clang-format on
