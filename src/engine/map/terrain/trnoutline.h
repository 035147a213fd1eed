// The outline debug model of a chunk: ridges along its top and left edges (so neighbouring
// outlines close the grid) and, on the second and second-to-last rows and columns, a marker
// line through its middle. Built on demand while the terrain's outline debug flag is set.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct TerrainObject;
struct TerrainChunk;

constexpr uint32_t OUTLINE_COLOR = 0x6000FF00;
constexpr uint32_t OUTLINE_MARKER_COLOR = 0x600F0FFF;
constexpr float OUTLINE_RISE = 50.0f;  // the strips rise this far above the ground line
constexpr float OUTLINE_WIDTH = 12.0f; // toward lines this far off either side
constexpr uint32_t OUTLINE_MARK_ROW = 1;
constexpr uint32_t OUTLINE_MARK_COLUMN = 2;

// clang-format off
// Appends one ground line of 32 steps: samples (x0 + k dx, y0 + k dy) at the fixed world
// coordinate; alongX: the line runs along x at world y = fixed, else along y at x = fixed.
void     TrnOutlineLine(const TerrainObject* terrain, uint32_t x0, uint32_t y0, bool alongX,
                        float fixed, TArray<float>* positions, TArray<uint16_t>* indices);
uint32_t TrnOutlineMarks(const TerrainObject* terrain, uint32_t cx, uint32_t cy);
// Builds or drops the chunk's outline model by the terrain's debug flag.
void     TrnUpdateOutline(TerrainObject* terrain, TerrainChunk* chunk);
// clang-format on
