// Loading Direct3D at run time, the fatal result check, and the core's vertex formats as
// Direct3D formats and declarations. The Direct3D object is process-wide and counted by the
// device contexts that use it; it is created on demand and its adapter list rebuilt then.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

// Back-end bits beside Direct3D's flexible vertex format bits.
constexpr uint32_t D3DFVF_TANGENT = 0x10000;
constexpr uint32_t D3DFVF_BITANGENT = 0x20000;
constexpr uint32_t D3DFVF_TANGENT_FRAME = 0x40000;

// Core vertex-format bits.
constexpr uint32_t GR_FVF_POSITION = 0x1;
constexpr uint32_t GR_FVF_BLEND = 0x2;
constexpr uint32_t GR_FVF_NORMAL = 0x4;
constexpr uint32_t GR_FVF_DIFFUSE = 0x8;
constexpr uint32_t GR_FVF_TANGENT = 0x10;
constexpr uint32_t GR_FVF_BITANGENT = 0x20;
constexpr uint32_t GR_FVF_TANGENT_FRAME = 0x40;

// The vertex-declaration cache of one device.
struct DxFvfCache {
    struct Entry {
        uint32_t fvf;
        CD3d9VertexDeclaration* declaration;
    };
    std::vector<Entry> entries;
};

// clang-format off
uint32_t DxBind();                       // takes a reference; 1 when the Direct3D object exists
void     DxUnbind();                     // drops one; the last frees the object and the library
CD3d9*   DxGetDirect3D();                // loads on demand, takes no reference; null when missing
[[noreturn]] void DxCheckFailed(uint32_t result, const char* file, int line); // the fatal report
uint32_t IDxFvfFromGr(uint32_t grFvf);   // core bits -> back-end format
// Elements of the declaration of a back-end format, the end marker last.
void     IDxFvfBuildDeclaration(uint32_t fvf, uint32_t caps, std::vector<D3d9VertexElement>* elements);
void     IDxFvfSet(CD3d9Device* device, DxFvfCache* cache, uint32_t caps, uint32_t fvf);
void     IDxFvfReleaseAll(DxFvfCache* cache);
// clang-format on

// Every Direct3D call whose failure is fatal goes through this check.
#define DxCheckResult(result)                                                                      \
    do {                                                                                           \
        uint32_t dxResult_ = (result);                                                             \
        if (dxResult_ & 0x80000000u)                                                               \
            DxCheckFailed(dxResult_, __FILE__, __LINE__);                                          \
    } while (0)
