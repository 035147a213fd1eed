// Material shader constants: the 54 built-in constant names and the binding lists that tie
// a program's constants to registers. A binding list is an array of u32 pairs (constant id,
// register count << 16 | first register); ids 54 and up are 54 + a material constant id.
#pragma once

#include <cstdint>
#include <vector>

class CD3d9Device;

constexpr uint32_t DX_CONST_NOT_BUILTIN = 54;

// A material constant id for a name outside the built-in table, registering names not seen
// before (the graphics core's material constants).
using DxMatConstResolver = uint32_t (*)(const char* name, uint32_t registers);

// A program's constant table: one register word and one name per constant.
struct DxConstTable {
    uint32_t count;
    const uint32_t* words;
    const char* const* names;
};

// A draw's own value for a material constant (ids without the 54), sorted by id.
struct DxConstOverride {
    uint32_t id;
    float value[4];
};

constexpr uint32_t DX_MATERIAL_HAZE_OFF = 0x100;     // material flag: no haze for this material
constexpr uint32_t DX_MATERIAL_HALF_LAMBERT = 0x800; // material flag: half-Lambert lighting
constexpr uint32_t DX_REGISTER_NONE = 0xFFFFFFFF;    // built-in register map: not read

// clang-format off
// The generator's lighting word of a draw: a pass's key word, the material flags, the haze
// state and the light counts (at most 7 of each: further lights are dropped).
uint32_t IDxShaderLightingWord(uint32_t keyWord, uint32_t materialFlags, uint32_t hazeOn,
                               uint32_t secondHazeOn, uint32_t dirCount, uint32_t pointCount);
// Walks a binding list: built-in ids fill `builtinMap` (54 register words, the rest
// DX_REGISTER_NONE); material constants take the override, else the core's value, and are
// uploaded one register at a time where they differ from `registerCache`.
void     IDxShaderUploadConstants(CD3d9Device* device, float (*registerCache)[4],
                                  uint32_t cacheRegisters, const std::vector<uint32_t>& binding,
                                  const float* values, uint32_t valueCount,
                                  const DxConstOverride* overrides, uint32_t overrideCount,
                                  uint32_t* builtinMap);
uint32_t IDxShaderConstantId(const char* name); // built-in id, or DX_CONST_NOT_BUILTIN
const char* IDxShaderConstantName(uint32_t id); // the name of a built-in id; null beyond 53
// The pairs of a constant table, sorted by constant id when there are at least two.
void     IDxShaderBindList(const DxConstTable& table, DxMatConstResolver resolver,
                           std::vector<uint32_t>* binding);
// clang-format on
