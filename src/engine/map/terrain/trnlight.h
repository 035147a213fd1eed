// Terrain lighting of one chunk: the intensity samples from the slopes, the light values of
// its cells at the chunk's level darkened by the decoded shadow, and their DXT5 light map,
// which keeps darkness (255 - light) in alpha and the shade colour in colour.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct TerrainObject;
struct TerrainTask;

constexpr uint32_t TRN_LIGHT_LEVELS = 4;
constexpr uint32_t TRN_LIGHT_SIDE = 256;  // texels of a level-0 chunk
constexpr uint32_t TRN_SHADOW_ROWS = 272; // sub-cell rows with a border cell each side
constexpr uint32_t TRN_SHADOW_ROW_BYTES = 34;
constexpr uint32_t TRN_SHADOW_BORDER = 8; // sub-cells of the border cell
constexpr uint32_t TRN_INTENSITY_SIDE = 33;
constexpr uint32_t TRN_DXT5_BLOCK_BYTES = 16;
constexpr uint32_t COST_SHADOW_DECODE = 300;
constexpr uint32_t COST_LIGHT_FILL[TRN_LIGHT_LEVELS] = {1500, 1300, 210, 125};
constexpr uint32_t LIGHT_FILL_STEPS[TRN_LIGHT_LEVELS] = {2, 1, 1, 1};
constexpr uint32_t COST_LIGHT_ENCODE[TRN_LIGHT_LEVELS] = {1000, 601, 151, 38};

// clang-format off
// Recomputes the intensity of the samples of rect (x0, y0, x1, y1; clipped to the map's
// samples) from the heights; neighbours past the terrain stand for the sample itself.
void TerrainComputeIntensityRect(TerrainObject* terrain, const uint32_t rect[4]);
// Light values of cell rows [row0, row1) at level (0..3) into buffer, pitch 256 >> level:
// intensity is the chunk's 33 x 33 samples, shadow its 272 x 272 sub-cell bitmap, fullShadow
// its 32 x 32 cell mask (4 bytes a row, bit 7 the leftmost).
void TrnLightFill(uint32_t level, const uint8_t* intensity, const uint8_t* shadow,
                  const uint8_t* fullShadow, uint32_t row0, uint32_t row1, uint8_t* buffer);
// The DXT5 light map of the filled buffer (its levels are averaged in place), every level
// appended to out, largest first; shadeColor is the 565 colour of every block.
void TrnLightEncode(uint32_t level, uint8_t* buffer, uint16_t shadeColor, TArray<uint8_t>* out);
// The texture task's lighting phases for its chunk. Phase 1 decodes the shadow (a damaged
// record lights the chunk unshadowed, logged); phase 2 fills the light values step by step,
// then encodes them and sets the chunk's light map. False: the budget is too small.
constexpr uint32_t TRN_LIGHT_ENCODE_STEP = 0x10000;
bool TerrainTexShadowStep(TerrainObject* terrain, TerrainTask* task, uint64_t* budget);
bool TerrainTexLightStep(TerrainObject* terrain, TerrainTask* task, uint64_t* budget);
// clang-format on
