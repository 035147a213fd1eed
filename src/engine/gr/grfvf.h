// Vertex formats: a bit set of components that fixes which a vertex has, their order and
// the vertex size, and the conversion between formats with an optional transform. The pairs
// that occur in practice run through precompiled fast paths (fixed offsets, adjacent copies
// merged); every other pair runs through the generic path, which gives the same bytes.
#pragma once

#include <cstdint>

#include "engine/gr/grmatrix.h"

constexpr uint32_t GR_FVF_POSITION = 0x1;      // 3 f32
constexpr uint32_t GR_FVF_GROUP = 0x2;         // u32; the low byte selects the group matrix
constexpr uint32_t GR_FVF_NORMAL = 0x4;        // 3 f32
constexpr uint32_t GR_FVF_DIFFUSE = 0x8;       // u32 colour
constexpr uint32_t GR_FVF_TANGENT = 0x10;      // 3 f32
constexpr uint32_t GR_FVF_BITANGENT = 0x20;    // 3 f32
constexpr uint32_t GR_FVF_PACKED_FRAME = 0x40; // 3 u32 packed by GrFvfPackVector
constexpr uint32_t GR_FVF_TEXCOORD0 = 0x100;   // set i is 0x100 << i, 2 f32 each
constexpr uint32_t GR_FVF_FAST_PATHS = 44;

constexpr uint32_t GR_FVF_TEXCOORDS(uint32_t count) {
    return ((1u << count) - 1) << 8;
}
uint32_t GR_FVF_TEXCOORD_COUNT(uint32_t format); // sets present, 0 without

// clang-format off
uint32_t GrFvfVertexBytes(uint32_t format);
inline uint32_t GrFvfVertexSize(uint32_t format) { return GrFvfVertexBytes(format); }
void GrFvfMake(uint32_t hasNormal, uint32_t texCoords, uint32_t groups, uint32_t* format, uint32_t* bytes);
// Converts count vertices into destination vertices first.. ; matrices per group (or one).
void ConvertFvf(void* dest, uint32_t first, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                uint32_t count, const GrMatrix* matrices, uint32_t transform);
// The same through the generic path only, for comparison.
void IGrConvertFvfGeneric(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                          uint32_t count, const GrMatrix* matrices, bool transform);
bool IGrFvfHasFastPath(uint32_t destFvf, uint32_t sourceFvf, bool transform);
void GrFvfTransformTexCoords(void* vertices, uint32_t first, uint32_t format, uint32_t set,
                             uint32_t count, const GrMatrix* matrix);
uint32_t GrFvfPackVector(const float v[3]); // x << 16 | y << 8 | z, about (c + 1) * 127.5

// Callback slots 14 and 15.
void DdiVertexProjectPositions(float* out, const void* vertices, uint32_t format, uint32_t count,
                               const float (*rows)[4]);
void DdiVertexConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                      uint32_t count, const GrMatrix* matrices);
// clang-format on
