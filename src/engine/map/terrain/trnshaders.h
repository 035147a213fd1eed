// The terrain's precompiled material data and shader programs, written at build time by
// tools/omat into a generated source. Each takes its textures in the order the install
// names them and may read the shine and light constants by name.
#pragma once

#include <cstdint>

// Shader-data materials, each in two variants (the terrain's shader variant).
enum class TrnShaderData : uint32_t {
    QuadNormal,         // atlas x 3, light map
    StandardNormal,     // blended, light map
    QuadShiny,          // atlas x 3, light map, shine, cube map
    StandardShiny,      // blended, light map, shine, cube map
    QuadShinyPlain,     // atlas x 3, light map, cube map
    StandardShinyPlain, // blended, light map, cube map
    Count
};

// Programs: ps 1.1 pixel programs and one vs 1.1 vertex program.
enum class TrnProgram : uint32_t {
    QuadPixel,     // atlas x 3, light map
    StandardPixel, // blended, light map
    ShinePixel,    // shine x 3, cube map
    CubePixel,     // cube map
    ReflectVertex, // the second shiny pass's reflection coordinates
    Count
};

constexpr uint32_t TRN_SHADER_VARIANTS = 2;

// clang-format off
const uint8_t* TrnShaderDataGet(TrnShaderData which, uint32_t variant, uint32_t* bytes);
const uint8_t* TrnProgramGet(TrnProgram which, uint32_t* bytes, uint32_t* constantCount,
                             const char* const** constants);
// clang-format on
