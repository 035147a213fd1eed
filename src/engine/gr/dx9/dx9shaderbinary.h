// Precompiled material shaders: the "DX9S" chunk of a material's compiled data, its
// techniques and passes with their programs, state strings and texture-coordinate entries.
//
// The rule a reader must know: the chunk comes from files and downloads. It is read once,
// whole, into the back end's own copy, and any item that would reach outside the chunk,
// any string that would not apply cleanly and any program index of the wrong kind makes
// the whole chunk invalid ("Invalid shader data for %u."): the material is then drawn by
// the fixed-function path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gr/dx9/dx9shader.h"

constexpr uint32_t DX9S_TAG = 0x53395844; // "DX9S"
constexpr uint32_t DX9S_TECH = 0x48434554;
constexpr uint32_t DX9S_PASS = 0x53534150;
constexpr uint32_t DX9S_ROOT_BYTES = 32;
constexpr uint32_t DX9S_TECH_BYTES = 28;
constexpr uint32_t DX9S_PASS_BYTES = 52;
constexpr uint32_t DX9S_MAX_STAGES = 7;
constexpr uint32_t DX9S_MAX_COORDS = 7;

struct DxBinarySampler {
    uint32_t layer;
    std::vector<uint32_t> string; // mask, then one value per set bit
};

struct DxBinaryPass {
    std::vector<uint32_t> renderStates; // two masks, then the values
    std::vector<uint32_t> stages;       // sampler block indices
    uint32_t pixelProgram;
    uint32_t vertexProgram; // at or above the program count: none
    std::vector<uint32_t> coords;
    std::vector<uint32_t> transformMap;
    uint32_t lighting;
    uint32_t flags;
};

struct DxBinaryTechnique {
    char quality; // first letter of the name
    uint32_t psVersion;
    uint32_t vsVersion;
    std::vector<DxBinaryPass> passes;
};

// A checked chunk. Programs stay in the chunk: a record and the bytes up to the chunk's end.
struct DxBinaryData {
    std::vector<DxBinarySampler> samplers;
    std::vector<const uint8_t*> programs;
    std::vector<size_t> programBytes;
    std::vector<bool> programIsPixel;
    std::vector<DxBinaryTechnique> techniques;
};

// clang-format off
// Reads a chunk of `available` bytes; false when any check fails (nothing is logged).
bool       IDxShaderBinaryRead(const uint8_t* chunk, size_t available, DxBinaryData* out);
// The technique a device of these shader versions uses at `quality`: -1 for none.
int32_t    IDxShaderBinaryChoose(const DxBinaryData& data, uint32_t quality, uint32_t psVersion,
                                 uint32_t vsVersion, uint32_t shaderId);
// The sampler strings of a pass: word 0 the stage count, then each stage's start, then the
// strings; `anisotropy` (4, 8 or 16; 0 none) overrides the filters of the leading stages.
void       IDxShaderBinarySamplers(const DxBinaryData& data, const DxBinaryPass& pass,
                                   uint32_t anisotropy, std::vector<uint32_t>* out);
uint32_t   IDxShaderBinaryIsBinary(uint32_t shaderId);                        // the core's answer
CDxShader* IDxShaderBinaryCreate(DxShaderState* state, uint32_t shaderId);   // may have no passes
// clang-format on
