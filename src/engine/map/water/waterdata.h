// The water's programs and precompiled material data, written at build time by tools/omat
// into a generated source. Every program reads the 25 constants of the water's name list,
// constant k in register ck.
#pragma once

#include <cstdint>

enum class WaterProgram : uint32_t {
    FirstPixel,   // the reflection, Fresnel and pattern
    FirstVertex,  // coordinates 0..3
    SecondPixel,  // the sun's highlight
    SecondVertex, // coordinates 0..2
    Count
};

// The precompiled first pass over four textures, by the stage a device without pixel
// programs draws alone.
enum class WaterData : uint32_t {
    ReflectionFirst, // the mirrored scene in the absorption colour
    PatternFirst,    // the pattern, for water that hides its reflection
};

// clang-format off
const uint8_t* WaterShaderDataGet(WaterData which, uint32_t* bytes);
const uint8_t* WaterProgramGet(WaterProgram which, uint32_t* bytes, uint32_t* constantCount,
                               const char* const** constants);
// clang-format on
