// Fireworks: flashes and rockets at random places high in the sky, rockets rising with a trail
// and bursting into sparks, one light following a burst. Everything is camera-facing squares
// in four rows, one dynamic geometry and one material per row, drawn as one model.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

#include <cstdint>

constexpr uint32_t FW_ROWS = 4;
constexpr uint32_t FW_SPAWNERS = 3;
constexpr uint32_t FW_EFFECT_LIMIT = 20; // live effects stay below it
constexpr float FW_SKY_DISTANCE = 14036;
constexpr float FW_ROCKET_TIME = 1.0f;
constexpr uint32_t FW_TRAIL_PARTICLES = 40;
constexpr uint32_t FW_SPARKS_A = 60;
constexpr uint32_t FW_SPARKS_B = 100;
constexpr float FW_LIGHT_FACTOR = 2.0f;

struct FwParticle {
    float position[3];
    float velocity[3];
    float acceleration[3];
    float age, life;
    float sizeStart, sizeEnd;
    uint8_t color[4]; // blue, green, red, alpha
    uint32_t light;
    float fadeIn, hold;
};

struct FwEffect;

struct EnvFireworks {
    HandleRec* rows[FW_ROWS] = {};
    TArray<FwEffect*> effects; // in the order they were made
    HandleRec* light = nullptr;
    uint32_t lightTaken = 0;
    HandleRec* model = nullptr;
    float spawnTimers[FW_SPAWNERS] = {};
    TArray<FwParticle> particles[FW_ROWS];
    HandleRec* sound = nullptr;
    uint32_t colorSet = 0;
    HandleRec* textures[FW_ROWS] = {};
    HandleRec* materials[FW_ROWS] = {};
};

// clang-format off
// A null or empty texture name gives the row a solid white texture; no sound name, no sound.
EnvFireworks* EnvFireworksCreate(const char16_t* const textures[FW_ROWS], const char16_t* sound, uint32_t colorSet);
void EnvFireworksUpdate(EnvFireworks* fw, float seconds, const float view[3]);
void EnvFireworksDraw(EnvFireworks* fw, TArray<HandleRec*>* models);
void EnvFireworksDestroy(EnvFireworks* fw); // null ignored
uint32_t EnvFireworksLiveEffects(); // the module's count of live effects
// The alpha factor of a particle at its age (0..1).
float EnvFireworksAlpha(const FwParticle& p);
// clang-format on
