// Fixed-function material passes: the tables that turn a pass record of the core into the
// pass's render states. The blend mode picks the blend factors, the alpha test and the haze
// colour; the material flags pick culling and the stencil operation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/grddi.h"

constexpr uint32_t DX_BLEND_MODES = 24;
constexpr uint32_t DX_HAZE_OF_CONTEXT = 0x1; // haze colour column: the context's own colour

// What a texture stage's filters and failures depend on beside its record.
struct DxStageEnv {
    uint32_t compatFlags;
    uint32_t filterCaps; // 0x2 anisotropic minification, 0x4 up to 8, 0x8 up to 16
    bool anisoMetric;    // the mode's device metric 12 is set and equals 1
    bool trilinear;      // the context's trilinear flag
};

class CDxShader;
struct DxShaderState;

// clang-format off
// Builds the fixed-function shader of a material shader id from the core's pass records.
CDxShader* IDxStageShaderCreate(DxShaderState* state, uint32_t shaderId);
// Appends stage `stage`'s stage string {mask, values} and sampler string {mask, values},
// naming only states away from their defaults, and sets `alphaRefRaised` from its texture
// flags. False, with nothing appended, when the record cannot be drawn by the stage
// cascade: an operation without a stage equivalent, "current" as a first argument of stage
// 0, projected coordinates without a generated 3D source, operation 23 where the adapter
// forbids it. The core then offers a simpler pass.
bool     IDxStageCompile(const DdiStageDef& record, uint32_t stage, const DxStageEnv& env,
                         std::vector<uint32_t>* out, uint32_t* alphaRefRaised);
// Appends the program of pass `pass` made of `count` records (texture stages, then the pass
// record): blend mode, pass flags, key word, then per record its coordinate source code,
// texture id and transform id, then each stage's stage and sampler strings, two empty
// strings for the pass record and the render string. False, with nothing appended, when a
// record cannot be compiled or there are fewer than two.
bool     IDxStageCompilePass(const DdiStageDef* records, uint32_t count, uint32_t pass,
                             uint32_t materialFlags, const DxStageEnv& env,
                             std::vector<uint32_t>* program);
// Appends the pass's render string {mask 0, mask 1, one value per set bit}, naming only
// states that differ from their defaults. False for a blend mode beyond the table.
bool     IDxStageRenderString(uint32_t blendMode, uint32_t passTexFlags, uint32_t materialFlags,
                              uint32_t alphaRefRaised, std::vector<uint32_t>* out);
// The fog colour a pass of `blendMode` draws haze with.
uint32_t IDxStageHazeColor(uint32_t blendMode, uint32_t contextHazeColor);
// clang-format on
