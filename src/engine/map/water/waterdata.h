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

// clang-format off
const uint8_t* WaterShaderDataGet(uint32_t* bytes); // the first pass over four textures
const uint8_t* WaterProgramGet(WaterProgram which, uint32_t* bytes, uint32_t* constantCount,
                               const char* const** constants);
// clang-format on
