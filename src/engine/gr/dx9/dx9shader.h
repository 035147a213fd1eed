// Material shader constants: the 54 built-in constant names and the binding lists that tie
// a program's constants to registers. A binding list is an array of u32 pairs (constant id,
// register count << 16 | first register); ids 54 and up are 54 + a material constant id.
#pragma once

#include <cstdint>
#include <vector>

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

// clang-format off
uint32_t IDxShaderConstantId(const char* name); // built-in id, or DX_CONST_NOT_BUILTIN
const char* IDxShaderConstantName(uint32_t id); // the name of a built-in id; null beyond 53
// The pairs of a constant table, sorted by constant id when there are at least two.
void     IDxShaderBindList(const DxConstTable& table, DxMatConstResolver resolver,
                           std::vector<uint32_t>* binding);
// clang-format on
