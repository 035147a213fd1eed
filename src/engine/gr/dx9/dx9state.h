// The render, sampler and texture-stage state cache of a device and the state strings that
// set whole state sets: {masks, then one value per set bit}. A string names only states that
// differ from Direct3D's default; applying it resets what the previous set named and this one
// omits, and skips every state that already holds its value.
#pragma once

#include <cstdint>

#include "engine/gr/dx9/dx9device.h"

constexpr uint32_t SHADER_RS_COUNT = 64;
constexpr uint32_t SHADER_SAMPLER_STATE_COUNT = 32;
constexpr uint32_t SHADER_TSS_COUNT = 32;
constexpr uint32_t SHADER_MAX_STAGES = 7;
constexpr uint32_t SHADER_MAX_VS_CONST = 53;
constexpr uint32_t NODEF = 0xFFFFFFFF;
constexpr uint32_t DX_LIGHTS = 32;
constexpr uint32_t DX_LIGHT_WORDS = 14;

// clang-format off
uint32_t  IDxShaderStateDefaultRs(uint32_t state);
uint32_t  IDxShaderStateDefaultSampler(uint32_t state);
uint32_t  IDxShaderStateDefaultTss(uint32_t stage, uint32_t state);
void      IDxShaderSetRenderState(DxContext* context, uint32_t state, uint32_t value);
void      IDxShaderApplyRs(DxContext* context, uint32_t count, const uint32_t* string);
void      IDxShaderApplySampler(DxContext* context, uint32_t sampler, uint32_t count, const uint32_t* string);
void      IDxShaderApplyTss(DxContext* context, uint32_t stage, uint32_t count, const uint32_t* string);
void      IDxShaderStateReset(DxContext* context);   // device and cache at the defaults
void      IDxShaderStateOverlay(DxContext* context); // the overlay's and capture's drawing state
DdiResult IDxLightSet(DxContext* context, const DdiCommand* cmd); // command 29
// clang-format on
