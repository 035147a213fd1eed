// The sky's programs and precompiled material data, written at build time by tools/omat into
// a generated source. Vertex programs read the core's "grWorldViewProj" in c0..c3, then
// "skyCloudScroll1", "skyHazeScale", "skyCloudScroll2" and "grHazeColor"; pixel programs read
// "skyBlendWeights0" in c0.
#pragma once

#include <cstdint>

enum class EnvSkyProgram : uint32_t {
    FirstOne,     // first dome pixel, one layer: ramp, cloud
    FirstTwo,     // first dome pixel, two layers: ramp, cloud, ramp, cloud
    SecondOne,    // second dome pixel, one layer: upper cloud
    SecondTwo,    // second dome pixel, two layers: upper clouds
    SecondVertex, // second dome vertex
    FirstVertex,  // first dome vertex
    Count
};

enum class EnvSkyData : uint32_t { FirstOne, FirstTwo, SecondOne, SecondTwo, Count };

// clang-format off
const uint8_t* EnvSkyShaderDataGet(EnvSkyData which, uint32_t* bytes);
const uint8_t* EnvSkyProgramGet(EnvSkyProgram which, uint32_t* bytes, uint32_t* constantCount,
                                const char* const** constants);
// clang-format on
