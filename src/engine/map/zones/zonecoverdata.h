// The ground cover's programs and precompiled materials, written at build time by tools/omat
// into a generated source. The vertex programs read the core's "grWorldViewProj",
// "grTexTrans1" (the light map's coordinates from the position) and "grModelColor", the wave
// constants "znAfs" and "znConst1" to "znConst3", and the cluster's "znGround".
#pragma once

#include <cstdint>

enum class ZoneCoverProgram : uint32_t {
    Pixel,        // the atlas shaded by the light map, times the vertex colour
    WavingVertex, // sways by height above the ground, phase along the map
    StillVertex,  // the same without the sway
    Count
};

// clang-format off
// Variant 0 or 1 (the second twice as bright), waving or still; two textures (atlas, light
// map) and one texture transform (the light map's).
const uint8_t* ZoneCoverShaderDataGet(uint32_t variant, bool waving, uint32_t* bytes);
const uint8_t* ZoneCoverProgramGet(ZoneCoverProgram which, uint32_t* bytes, uint32_t* constantCount,
                                   const char* const** constants);
// clang-format on
