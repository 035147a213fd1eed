// Cube maps: the map's environment samples, cube textures captured at points of the map.
// A sample whose image does not decode is kept as a white cube; with no samples every caller
// gets the same grey fallback.
#pragma once

#include <cstdint>

struct CubeMap;
struct HandleRec;

constexpr uint32_t CUBEMAP_MAGIC = 0x45425543; // "CUBE"
constexpr uint32_t CUBEMAP_VERSION = 2;
constexpr uint32_t CUBEMAP_TAG_SAMPLES = 0;
constexpr uint32_t CUBEMAP_TAG_END = 255;
constexpr uint32_t CUBEMAP_SAMPLE_HEAD_BYTES = 20;
constexpr uint32_t CUBEMAP_FLAG_CHARACTER = 1; // the sample offered to character models
constexpr uint32_t CUBEMAP_FALLBACK_COLOR = 0xFF808080;
constexpr uint32_t CUBEMAP_UNDECODED_COLOR = 0xFFFFFFFF;

// clang-format off
CubeMap*   CubeMapCreate();                                        // no samples
// The layer of a CubeMap body (stripped record form in every stage); null when it is damaged.
CubeMap*   CubeMapImport(uint32_t bytes, const uint8_t* data, const char16_t* deps);
void       CubeMapDestroy(CubeMap* cubeMap);                       // closes every texture
HandleRec* CubeMapFindNearest(CubeMap* cubeMap, const float position[3]); // not the caller's
HandleRec* CubeMapGetCharacterSample(const CubeMap* cubeMap, uint32_t kind); // caller's handle
uint32_t   CubeMapGetSampleCount(const CubeMap* cubeMap);
// clang-format on
