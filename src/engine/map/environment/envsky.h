// The sky: one or two domes around the vertical axis through the origin and a sun square
// opposite the light. Up to two environments' skies show at once, mixed by their weights. The
// sky is built at the first update; materials are rebuilt only when the chosen environments
// change, and ramp textures come from a cache so a new choice does not reload them.
#pragma once

#include "engine/gr/grapi.h" // the capability bits
#include "engine/map/environment/envselect.h"

#include <string>
#include <vector>

struct HandleRec;
struct Environment;

constexpr float SKY_FAR_DISTANCE = 33941.0f;
constexpr uint32_t SKY_RINGS = 11, SKY_RING_VERTICES = 24;
constexpr uint32_t SKY_VERTICES = SKY_RINGS * SKY_RING_VERTICES;
constexpr uint32_t SKY_INDICES = (SKY_RINGS - 1) * (SKY_RING_VERTICES - 1) * 6;
constexpr uint32_t SKY_LAYER = 4; // the draw layer of domes and sun
constexpr float SKY_SUN_SCALE = 25000.0f;
// Capability bits: pixel and vertex programs, and materials built from programs.
constexpr uint32_t SKY_CAPS_PIXEL = GR_CAPS_PIXEL_11, SKY_CAPS_VERTEX = GR_CAPS_VERTEX_PROGRAMS,
                   SKY_CAPS_PROGRAMS = GR_CAPS_PROGRAM_MATERIALS;

struct EnvSkyVertex {
    float position[3];
    uint32_t color; // 0xAARRGGBB
    float uv[2];
};

struct EnvSkyCached {
    std::u16string name;
    HandleRec* texture;
};

struct EnvSky {
    uint32_t weightConstants[2] = {};
    EnvLayerKey key;
    uint32_t scrollConstants[2] = {};
    bool secondDome = true; // some chosen environment has an upper cloud texture
    float domeRadius = 0;
    float farDist = 0;
    uint32_t hazeConstant = 0;
    bool created = false;
    HandleRec* domes[2] = {};
    HandleRec* pixelPrograms[4] = {};
    HandleRec* placeholder = nullptr; // 4 x 4 transparent black
    std::vector<EnvSkyCached> cache;
    float scroll[2] = {0, 1.5707964f};
    TArray<EnvSelection> select;
    HandleRec* sun = nullptr;
    bool useShaders = false;
    HandleRec* vertexPrograms[2] = {}; // second dome, first dome
};

// clang-format off
void EnvSkyDestroy(EnvSky* sky);
void EnvSkyDomeGeometry(float radius, EnvSkyVertex* vertices, uint16_t* indices);
void EnvSkySunQuad(const float direction[3], float distance, float half, EnvSkyVertex out[4]);
void EnvSkyCreate(EnvSky* sky, const Environment* env, const EnvRecord& current, const float light[3]);
// dt, the current environment the draw shows and the new one; builds the sky on first use.
void EnvSkyUpdate(EnvSky* sky, const Environment* env, float seconds, const EnvRecord& current,
                  const EnvRecord& next, const float light[3]);
void EnvSkyDraw(EnvSky* sky, const EnvRecord& current, TArray<HandleRec*>* models);
void EnvSkyResetChoice(EnvSky* sky);
void EnvSkyCacheLoad(EnvSky* sky, const char16_t* name);
// clang-format on
