// The environment's lights: the sun in the graphics core's default zone, a copy of it in a zone
// of its own, and a white fill light in a third zone that follows the camera.
#pragma once

#include "engine/gr/grlight.h"

struct EnvRecord;

struct EnvLightSet {
    HGrLight fillLight = nullptr;
    HGrLightZone fillZone = nullptr;
    HGrLight sunLight = nullptr;
    float lightDir[3] = {};
    HGrLight sunCopy = nullptr;
    HGrLightZone sunZone = nullptr;
};

constexpr float ENV_FILL_INTENSITY = 0.35f;
constexpr uint32_t ENV_LIGHT_TILES_PER_CELL = 32;

// clang-format off
void EnvLightCreate(EnvLightSet* set, const float rect[4], const EnvRecord& light);
// o is the light part the lights show now, n the new one; only what changed is handed on.
void EnvLightUpdate(EnvLightSet* set, const float view[3], const EnvRecord& o, const EnvRecord& n);
void EnvLightDestroy(EnvLightSet* set);
// Environment colours are blue, green, red; the graphics core takes red, green, blue.
void EnvLightRgb(uint8_t rgb[3], const uint8_t bgr[3]);
// clang-format on
