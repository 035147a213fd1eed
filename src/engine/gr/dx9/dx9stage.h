// Fixed-function material passes: the tables that turn a pass record of the core into the
// pass's render states. The blend mode picks the blend factors, the alpha test and the haze
// colour; the material flags pick culling and the stencil operation.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t DX_BLEND_MODES = 24;
constexpr uint32_t DX_HAZE_OF_CONTEXT = 0x1; // haze colour column: the context's own colour

// clang-format off
// Appends the pass's render string {mask 0, mask 1, one value per set bit}, naming only
// states that differ from their defaults. False for a blend mode beyond the table.
bool     IDxStageRenderString(uint32_t blendMode, uint32_t passTexFlags, uint32_t materialFlags,
                              uint32_t alphaRefRaised, std::vector<uint32_t>* out);
// The fog colour a pass of `blendMode` draws haze with.
uint32_t IDxStageHazeColor(uint32_t blendMode, uint32_t contextHazeColor);
// clang-format on
