// Vertex and index data of the draw items in a few large device buffers: small allocations
// share 256 KiB buffers (aligned to their stride, so a draw addresses them by first element),
// large ones get a buffer of their own. Geoset data is converted once and kept per geoset id;
// dynamic data lives until the end of the frame. Everything goes when the device resets.
#pragma once

#include <cstdint>

#include "engine/gr/dx9/dx9device.h"

constexpr uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0;
constexpr uint32_t BUFFER_GUARD_FREED = 0xDEADBEEF;
constexpr uint32_t DX_SHARED_BUFFER_BYTES = 0x40000;
constexpr uint32_t DX_SHARED_LIMIT = DX_SHARED_BUFFER_BYTES * 2 / 3; // 174,762
constexpr uint32_t DX_BUFFER_IDLE_FRAMES = 600;

struct DxBuffer;

struct DxBufferAlloc {
    DxBuffer* buffer; // null once the buffer is gone: rebuilt at the next draw
    uint32_t fvf;     // 0 for index data
    uint32_t guardValue;
    uint32_t offset;
    uint32_t reserved; // used plus the alignment gap before it
    uint32_t stride;
    uint32_t used;
    bool endOfFrame;
};

// What a build hands to the draw code.
struct DxBufferBuild {
    uint32_t softwareTransformed;
    uint32_t fvf;
    DxBufferAlloc* vertices;
    DxBufferAlloc* indices;
    uint32_t vertexCount;
};

// clang-format off
DxBufferAlloc* IDxBufferAlloc(DxContext* context, bool vertex, uint32_t stride, uint32_t count, bool dynamic);
void*    IDxBufferLock(DxContext* context, DxBufferAlloc* alloc); // null on failure
void     IDxBufferUnlock(DxBufferAlloc* alloc);
void     IDxBufferRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count);
uint32_t IDxBufferFvf(const DxBufferAlloc* alloc);
uint32_t IDxBufferStride(uint32_t grFvf);           // bytes of one vertex of the core's layout
void     IDxBufferBuildGeoset(DxContext* context, uint32_t groupFlags, const DdiCommand* item, DxBufferBuild* out);
void     IDxBufferBuildDynaset(DxContext* context, const DdiCommand* item, DxBufferBuild* out);
void     IDxBufferSelectVertices(DxContext* context, DxBufferAlloc* alloc);
void     IDxBufferSelectIndices(DxContext* context, DxBufferAlloc* alloc);
void     IDxBufferReleaseGeoset(DxContext* context, uint32_t geosetId);
void     IDxBufferEndFrame(DxContext* context);
void     IDxBufferTearDown(DxContext* context);
// Inspection for tests: the allocation's buffer size, next free byte, reserved bytes.
void     IDxBufferInspect(const DxBufferAlloc* alloc, uint32_t* size, uint32_t* nextFree, uint32_t* reserved);
uint32_t IDxBufferCount(const DxContext* context);  // buffers alive
// Sorts triangles by depth key: 0x20000 smallest, 0x40000 sum, 0x80000 largest; far first.
void     IDxBufferSortTriangles(uint16_t* indices, uint32_t count, const float* depths, uint32_t depthCount, uint32_t drawFlags);
// clang-format on
