// The water layer's record and its pure steps, for the layer and its tests.
#pragma once

#include "engine/gr/grapi.h" // the capability bits
#include "engine/map/water/waterapi.h"

#include <string>

constexpr uint32_t WATER_TECHNIQUES = 5;
constexpr uint32_t WATER_NO_TECHNIQUE = 5;
constexpr float WATER_INITIAL_RADIUS = 28072.0f;
constexpr uint32_t WATER_RINGS = 16, WATER_RING_VERTICES = 24;
constexpr uint32_t WATER_VERTICES = 1 + WATER_RINGS * WATER_RING_VERTICES; // 385
constexpr uint32_t WATER_INDICES = 3 * 24 + 6 * 23 * (WATER_RINGS - 1);    // 2142
constexpr uint32_t WATER_LAYER = 7;
// Capability bits: reflecting water, pixel and vertex programs, materials from programs.
constexpr uint32_t WATER_CAPS_REFLECT = GR_CAPS_RENDER_TARGETS, WATER_CAPS_PIXEL = GR_CAPS_PIXEL_11,
                   WATER_CAPS_VERTEX = GR_CAPS_VERTEX_PROGRAMS,
                   WATER_CAPS_PROGRAMS = GR_CAPS_PROGRAM_MATERIALS;
constexpr uint32_t WATER_MEMORY_FOR_HIGH = 0x4000000;

// Which resources each technique uses.
enum WaterUses : uint32_t {
    WATER_USES_REFLECTION = 0x1,
    WATER_USES_COLOR = 0x2,
    WATER_USES_NOISE = 0x4,
    WATER_USES_PERTURBATION = 0x8,
    WATER_USES_FRESNEL = 0x10,
    WATER_USES_SPECULAR = 0x20,
};
constexpr uint32_t WATER_TECHNIQUE_USES[WATER_TECHNIQUES] = {
    0,
    WATER_USES_REFLECTION | WATER_USES_COLOR | WATER_USES_NOISE,
    WATER_USES_REFLECTION | WATER_USES_COLOR | WATER_USES_PERTURBATION,
    WATER_USES_REFLECTION | WATER_USES_PERTURBATION | WATER_USES_FRESNEL,
    WATER_USES_REFLECTION | WATER_USES_PERTURBATION | WATER_USES_FRESNEL | WATER_USES_SPECULAR,
};

struct WaterVertex {
    float position[3];
    float normal[3];
    float uv[2]; // the disc's own x and y, which the stage transforms scale
};

struct MapWater {
    uint32_t constants[4] = {}; // absorption, Fresnel, pattern, specular colour
    bool constantsFound = false;
    bool enabled[WATER_TECHNIQUES] = {true, true, true, true, true};
    uint8_t absorption[4] = {0xC0, 0xC0, 0xC0, 0xC0};
    float radius = WATER_INITIAL_RADIUS;
    HandleRec* materials[WATER_NOISE_FRAMES] = {};
    HandleRec* model = nullptr;
    std::u16string noiseNames[WATER_NOISE_FRAMES];
    uint32_t noiseCount = 0;
    std::u16string patternName, perturbationName;
    uint32_t reflectQuality = 0;
    float height = 0;
    uint32_t technique = WATER_NO_TECHNIQUE;
    HandleRec* colorTexture = nullptr;
    HandleRec* fresnel = nullptr;
    HandleRec* noise[WATER_NOISE_FRAMES] = {};
    HandleRec* pattern = nullptr;
    HandleRec* perturbation = nullptr;
    HandleRec* reflection = nullptr;
    uint32_t reflectionSize[2] = {};
    HandleRec* specular = nullptr;
    bool visible = true;
    // The precompiled pass in use shows the pattern first (the water hides its reflection).
    bool patternFirst = false;
    // The reflecting techniques' programs: first pass, second pass; made once.
    HandleRec* pixelPrograms[2] = {};
    HandleRec* vertexPrograms[2] = {};
    // Per-layer animation.
    float scroll0[2] = {}, scroll1[2] = {};
    float noisePhase = 0;
    uint32_t noiseFrame = 0;
    float wavePhase[4] = {};
};

// clang-format off
uint32_t WaterWantedTechnique(const float params[WATER_PARAMS]);
// Techniques 1..4 the device's capability bits leave enabled (the others are switched off).
void     WaterApplyCaps(MapWater* water, uint32_t caps);
// The reflection target's size for a back buffer and a quality; 0 x 0 below 2 pixels.
void     WaterReflectionSize(uint32_t width, uint32_t height, uint32_t quality, uint32_t size[2]);
float    WaterWaveHeight(MapWater* water, float seconds, float amplitude, float level);
void     WaterDiscGeometry(float radius, WaterVertex* vertices, uint16_t* indices);
uint8_t  WaterFresnelTexel(uint32_t x, uint32_t width);
uint8_t  WaterSpecularTexel(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
void     WaterPerturbationTexel(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float amplitude, int8_t out[2]);
// clang-format on
