// Cloud layers: flat discs at each environment's cloud height, scrolled by the wind and
// faded where the terrain rises towards them. Up to two environments' clouds show at once,
// each disc with its share of the opacity. Alpha textures (one per distinct cloud height, at
// most five) are made once from the terrain's heights.
#pragma once

#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envselect.h"

struct HandleRec;
struct Environment;

constexpr uint32_t CLOUD_ALPHA_TEXTURES = 5;
constexpr uint32_t CLOUD_RINGS = 7, CLOUD_RING_VERTICES = 24;
constexpr uint32_t CLOUD_VERTICES = 1 + CLOUD_RINGS * CLOUD_RING_VERTICES;
constexpr uint32_t CLOUD_INDICES = 3 * CLOUD_RING_VERTICES + 6 * (CLOUD_RINGS - 1) * 23;
constexpr float CLOUD_DISC_RADIUS = 28072.0f;
constexpr float CLOUD_DISC_SPAN = 56144.0f;
constexpr uint32_t CLOUD_LAYER = 4;

struct EnvCloudVertex {
    float position[3];
    uint32_t color; // 0xAARRGGBB
    float uv[2];
};

struct EnvClouds {
    HandleRec* alphaTextures[CLOUD_ALPHA_TEXTURES] = {};
    float alphaHeights[CLOUD_ALPHA_TEXTURES] = {};
    EnvLayerKey key;
    float scroll[2] = {};
    HandleRec* disc = nullptr;
    HandleRec* models[ENV_MAX_LAYERS] = {};
    TArray<EnvSelection> select;
    bool alphaUsed[ENV_MAX_LAYERS] = {};
};

// clang-format off
void EnvCloudsDiscGeometry(EnvCloudVertex* vertices, uint16_t* indices);
void EnvCloudsBuildAlpha(EnvClouds* clouds, const Environment* env, const EnvHeights& heights);
// The alpha byte of a cloud pixel over a ground altitude (-z).
uint8_t EnvCloudsAlphaAt(float altitude, float cloudHeight, float cloudFade);
void EnvCloudsUpdate(EnvClouds* clouds, const Environment* env, float seconds, const float wind[3]);
void EnvCloudsDraw(EnvClouds* clouds, const Environment* env, const float camera[3],
                   TArray<HandleRec*>* models);
void EnvCloudsResetChoice(EnvClouds* clouds);
void EnvCloudsDestroy(EnvClouds* clouds);
// clang-format on
